/*
 * Compares a key press with the mnemonic letter in a button's caption.
 */
#include "plain_accelerator.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QKeySequence>

bool isPlainAccelerator(const QKeyEvent& event, const QAbstractButton& button)
{
    const QKeySequence accelerator = QKeySequence::mnemonic(button.text());
    const Qt::KeyboardModifiers typing = Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier;
    // For "&FIN" the sequence is Alt+F, so key() drops the Alt; isEmpty() must precede
    // accelerator[0].
    return !accelerator.isEmpty() && event.key() == accelerator[0].key() && !(event.modifiers() & ~typing);
}
