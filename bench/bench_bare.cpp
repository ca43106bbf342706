// The reference for the start-up figures: a bare Qt program that shows one
// window of the given size holding the given number of widgets, one of them
// a clock label ticking once a second and sized to its text, and nothing else.
//   bench_bare WIDTH HEIGHT WIDGETS
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT WIDGETS\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int widgets = std::max(1, std::atoi(argv[3]));
    QApplication application(argc, argv);

    QWidget window;
    window.setFixedSize(width, height);
    auto* clock = new QLabel(&window);
    clock->setGeometry(8, 8, 120, 20);
    constexpr int Columns = 8;
    for (int i = 1; i < widgets; ++i) {
        auto* button = new QPushButton(QStringLiteral("Bouton %1").arg(i), &window);
        button->setGeometry(8 + (i % Columns) * (width / Columns), 36 + (i / Columns) * 28, width / Columns - 8, 24);
    }
    // Sized to its text, as a label in a layout would be: the fonts are then
    // set up before the window maps, not at its first paint.
    const auto tick = [clock] {
        clock->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
        clock->adjustSize();
    };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, clock, tick);
    timer.start(1000);
    tick();
    window.show();
    return QApplication::exec();
}
