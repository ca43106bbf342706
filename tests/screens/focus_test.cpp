/*
 * Checks when setFocusTo hands a window's focus to a control and when it throws Failure instead.
 * The fixture nests two buttons in a panel inside a window, and each refusal test spoils one
 * condition before calling expectRefused.
 */
#include "error_report.h"
#include "focus.h"
#include "qstring_print.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class FocusRule : public ::testing::Test {
protected:
    FocusRule()
    {
        m_panel.setParent(&m_window);
        m_button.setParent(&m_panel);
        m_other.setParent(&m_panel);
    }

    void expectRefused()
    {
        try {
            setFocusTo(m_button);
            ADD_FAILURE() << "focus given";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("Impossible de focaliser une fenêtre désactivée ou invisible"));
        }
        EXPECT_NE(m_window.focusWidget(), &m_button);
    }

    // Parents are declared before their children, so the children are destroyed first and detach
    // themselves. In the other order a parent would delete a member it did not allocate.
    QWidget m_window;
    QWidget m_panel;
    QPushButton m_button;
    QPushButton m_other;
};

}  // namespace

TEST_F(FocusRule, GivesTheFocusToAnEnabledVisibleControl)
{
    m_window.show();
    // Focus starts on the other button, so the final check proves that it moved.
    setFocusTo(m_other);
    setFocusTo(m_button);
    EXPECT_EQ(m_window.focusWidget(), &m_button);
}

TEST_F(FocusRule, RefusesADisabledControl)
{
    m_window.show();
    m_button.setEnabled(false);
    expectRefused();
}

TEST_F(FocusRule, RefusesAControlWhoseParentIsDisabled)
{
    m_window.show();
    m_panel.setEnabled(false);
    expectRefused();
}

TEST_F(FocusRule, RefusesAHiddenControl)
{
    m_window.show();
    m_button.hide();
    expectRefused();
}

TEST_F(FocusRule, RefusesAControlInAWindowNotShownYet)
{
    expectRefused();
}

TEST_F(FocusRule, AcceptsTheWindowsFocusedControlEvenWhenHidden)
{
    m_window.show();
    setFocusTo(m_button);
    // A hidden window still remembers its focus widget, which separates this case from
    // RefusesAHiddenControl.
    m_window.hide();
    EXPECT_NO_THROW(setFocusTo(m_button));
    EXPECT_EQ(m_window.focusWidget(), &m_button);
}
