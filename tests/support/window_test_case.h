#pragma once

#include "test_windows.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <optional>

// The base of the window tests' classes. catchReportsAndLinks(), called in
// initTestCase before the first window, keeps every report and every web
// link the windows make in m_reports and m_openedSites instead of showing a
// box or starting a browser. The test builds the
// windows in m_windows; they go at the end of the run at the latest, before
// the sound output a test class holds as its own member.
class WindowTestCase : public QObject {
    Q_OBJECT

protected:
    void catchReportsAndLinks();
    // Forgets what was caught: at the start of each test function.
    void clearCaught();

    TF_une& menu() { return m_windows->menu(); }
    TF_jouer1& screen() { return m_windows->screen(); }
    Program& program() { return m_windows->program; }

    std::optional<TestWindows> m_windows;
    QStringList m_reports;
    QList<QUrl> m_openedSites;

private slots:
    // A class with a cleanupTestCase of its own resets m_windows there.
    void cleanupTestCase();
};
