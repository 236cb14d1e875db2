#pragma once

#include <QLineEdit>

class QToolButton;

namespace mm1sim {

// An integer spin edit: a line edit with up and down buttons at its right edge.
// It reads its text leniently (anything that is not an integer counts as the
// minimum), keeps stepped values within its bounds and pulls an out-of-range
// value back to the nearer bound when it loses the focus.
class TSpinEdit : public QLineEdit {
    Q_OBJECT

public:
    // A field on `parent` (which owns it) with the bounds `minValue` to
    // `maxValue`, showing the minimum.
    TSpinEdit(int minValue, int maxValue, QWidget* parent);

    // The value as read from the text, not kept within the bounds: the text's
    // integer, or the minimum when the text holds none. O(text length).
    int Value() const;
    // The value as read, kept within the bounds; a value outside them is
    // replaced in the text by the bound it was kept to. O(text length).
    int ClampedValue();
    // Replaces the text with `value` kept within the bounds. O(1).
    void SetValue(int value);
    // Adds `steps` (negative: subtracts) to the value as read and shows the
    // result kept within the bounds. O(text length).
    void StepBy(int steps);
    // From now on `separator` is accepted as a typed character, as are digits
    // and signs. O(1).
    void SetDecimalSeparator(char separator);

signals:
    // A typed character was refused; the field beeps on it.
    void CharacterRefused();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool IsTypedCharacterAccepted(QChar c) const;
    bool IsRefusedKey(const QKeyEvent& event) const;
    QToolButton* CreateSpinButton(const char* name, Qt::ArrowType arrow, int steps);

    QToolButton* UpButton;
    QToolButton* DownButton;

    int MinValue;
    int MaxValue;
    char DecimalSeparator = '.';
    // Whether the focus has entered the field and not yet left it for another
    // control of the window; a round trip through another window is no entry.
    bool Entered = false;
};

} // namespace mm1sim
