// Prints executableFolder(), for the test that starts it from elsewhere.
#include "data_files.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::fputs(executableFolder().toUtf8().constData(), stdout);
    return 0;
}
