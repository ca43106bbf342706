/*
 * Diverts failure reports and links into lists the tests can read, through handlers that hold this
 * object's address.
 */
#include "window_test_case.h"

#include "report_box.h"
#include "web_link.h"

void WindowTestCase::catchReportsAndLinks()
{
    setFailureReporter([this](const QString& shown) { m_reports << shown; });
    setUrlOpener([this](const QUrl& site) { m_openedSites << site; });
}

void WindowTestCase::clearCaught()
{
    m_reports.clear();
    m_openedSites.clear();
}

void WindowTestCase::cleanupTestCase()
{
    m_windows.reset();
}
