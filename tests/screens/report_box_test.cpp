/*
 * Checks how guarded turns what a handler throws into report texts, and what message box
 * reportFailure puts up. The fixture installs a reporter that collects the texts, so its tests
 * compare strings and need no one to dismiss a box. The last test stands outside the fixture and
 * meets the real modal box, which a timer reads and closes.
 */
#include "qstring_print.h"
#include "report_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

namespace {

class Reports : public ::testing::Test {
protected:
    Reports()
    {
        setFailureReporter([this](const QString& text) { m_shown.append(text); });
    }
    // The installed lambda holds this, so it must be replaced before the fixture is gone.
    ~Reports() override { setFailureReporter({}); }

    QStringList m_shown;
};

}  // namespace

TEST_F(Reports, GuardedStopsTheHandlerAtTheFailureAndReportsItsExactText)
{
    bool restRan = false;
    guarded([&] {
        // The text has no final full stop; the report is expected to gain one.
        throw Failure(QStringLiteral("Impossible d'ouvrir le fichier /tmp/Mes Données/a.jpg"));
        restRan = true;
    });
    EXPECT_FALSE(restRan);
    EXPECT_EQ(m_shown, QStringList{QStringLiteral("Impossible d'ouvrir le fichier /tmp/Mes Données/a.jpg.")});
}

// The libraries' own texts are English and internal: the user reads French.
TEST_F(Reports, GuardedReportsOtherExceptionsInFrenchAndSwallowsEverything)
{
    guarded([] { throw std::bad_alloc(); });
    // Asking for more than max_size() throws std::length_error, not std::bad_alloc, yet must give
    // the same memory message.
    guarded([] { std::vector<int>().reserve(std::vector<int>().max_size() + 1); });
    guarded([] { throw std::runtime_error("device busy"); });
    // An int is no std::exception, so only a catch-all handler can stop it.
    guarded([] { throw 42; });
    EXPECT_EQ(m_shown, (QStringList{QStringLiteral("Mémoire insuffisante."), QStringLiteral("Mémoire insuffisante."),
                                    QStringLiteral("Erreur inconnue."), QStringLiteral("Erreur inconnue.")}));
}

TEST_F(Reports, AFailingReporterDoesNotEscapeTheGuard)
{
    setFailureReporter([](const QString&) { throw std::runtime_error("again"); });
    EXPECT_NO_THROW(guarded([] { throw Failure(QStringLiteral("x")); }));
}

// A report is read and dismissed: the window manager is asked for a close box
// on a window of fixed size, never for minimise or maximise.
TEST(ReportBox, IsAModalFixedSizeCriticalBoxCaptionedWithTheTitleAndOneOkButton)
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool modal = false;
    Qt::WindowFlags flags;
    QSize minimumSize;
    QSize maximumSize;
    // Queued before reportFailure, which blocks until the box closes: the timer fires inside the
    // box's own event loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            ADD_FAILURE() << "no modal box";
            QCoreApplication::exit();
            return;
        }
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        modal = box->isModal();
        flags = box->windowFlags();
        minimumSize = box->minimumSize();
        maximumSize = box->maximumSize();
        // Comes last, since the click closes the box and lets reportFailure return; the checks
        // below use the copies.
        box->button(QMessageBox::Ok)->click();
    });
    reportFailure(QStringLiteral("Image bitmap incorrecte"));
    EXPECT_EQ(title, QStringLiteral("ECOUTEL"));
    EXPECT_EQ(text, QStringLiteral("Image bitmap incorrecte."));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_TRUE(modal);
    // Compared whole, because Qt::Dialog includes the Qt::Window bit and a plain window would pass
    // a bit test.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(minimumSize.isEmpty());
    EXPECT_EQ(minimumSize, maximumSize);
}
