#include "gui/spin_edit.hpp"

#include <algorithm>
#include <cstdint>

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QToolButton>

#include "gui/error_handler.hpp"
#include "text/integer_text.hpp"

namespace mm1sim {

namespace {

constexpr int ButtonWidth = 16;
constexpr int AutoRepeatDelay = 400;
constexpr int AutoRepeatInterval = 100;

// Focus that moves to another window or to a popup menu and comes back is not
// an exit from the field and no new entry: Qt's line edit keeps its selection
// across these too.
bool IsWindowRoundTrip(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

} // namespace

TSpinEdit::TSpinEdit(int minValue, int maxValue, QWidget* parent)
    : QLineEdit(parent), MinValue(minValue), MaxValue(maxValue)
{
    setTextMargins(0, 0, ButtonWidth, 0);
    UpButton = CreateSpinButton("UpButton", Qt::UpArrow, 1);
    DownButton = CreateSpinButton("DownButton", Qt::DownArrow, -1);
    connect(this, &TSpinEdit::CharacterRefused, this, [] { QApplication::beep(); });
    SetValue(minValue);
}

QToolButton* TSpinEdit::CreateSpinButton(const char* name, Qt::ArrowType arrow, int steps)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setArrowType(arrow);
    // Never focused itself: a press lands the focus in the field, the button's
    // parent, by Qt's click-to-focus search.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(AutoRepeatDelay);
    button->setAutoRepeatInterval(AutoRepeatInterval);
    // An auto-repeating button emits pressed on the press and again on every
    // repeat, so a step per pressed is one on the press and one per repeat.
    connect(button, &QToolButton::pressed, this, [this, steps] { CallGuarded([&] { StepBy(steps); }); });
    return button;
}

int TSpinEdit::Value() const { return ParseInteger(text().toStdString()).value_or(MinValue); }

int TSpinEdit::ClampedValue()
{
    const int value = Value();
    const int clamped = std::clamp(value, MinValue, MaxValue);
    if (clamped != value)
        SetValue(clamped);
    return clamped;
}

void TSpinEdit::SetValue(int value) { setText(QString::number(std::clamp(value, MinValue, MaxValue))); }

void TSpinEdit::StepBy(int steps)
{
    // Widened so that stepping past the ends of the 32-bit range cannot wrap.
    const std::int64_t stepped = std::int64_t{Value()} + steps;
    SetValue(static_cast<int>(std::clamp<std::int64_t>(stepped, MinValue, MaxValue)));
}

void TSpinEdit::SetDecimalSeparator(char separator) { DecimalSeparator = separator; }

bool TSpinEdit::IsTypedCharacterAccepted(QChar c) const
{
    return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == QLatin1Char(DecimalSeparator);
}

bool TSpinEdit::IsRefusedKey(const QKeyEvent& event) const
{
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
        return true;
    // Ctrl+M and Ctrl+J type a carriage return and a line feed: Enter by
    // another name, so refused before the Ctrl chords are let through.
    const QString typed = event.text();
    if (typed == u"\r" || typed == u"\n")
        return true;
    // Keys that type no printable character (Backspace, Delete, the arrows)
    // and Ctrl chords (Ctrl+V, Ctrl+Shift+Z) are editing commands, not typed
    // characters, whatever text the platform attaches to them.
    const Qt::KeyboardModifiers chord = event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (chord == Qt::ControlModifier)
        return false;
    if (std::none_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint(); }))
        return false;
    return !std::all_of(typed.begin(), typed.end(), [this](QChar c) { return IsTypedCharacterAccepted(c); });
}

void TSpinEdit::keyPressEvent(QKeyEvent* event)
{
    CallGuarded([&] {
        if (event->key() == Qt::Key_Up) {
            StepBy(1);
        } else if (event->key() == Qt::Key_Down) {
            StepBy(-1);
        } else if (IsRefusedKey(*event)) {
            emit CharacterRefused();
        } else {
            QLineEdit::keyPressEvent(event);
        }
    });
}

// Dead keys, compose sequences and input methods such as ibus and fcitx type
// their text as a commit, not as key presses. A commit is only ever inserted,
// so a control character in it would land in the text rather than act as the
// key it names: every character that may not stand in the text is refused.
void TSpinEdit::inputMethodEvent(QInputMethodEvent* event)
{
    CallGuarded([&] {
        QString accepted;
        int refused = 0;
        for (const QChar c : event->commitString()) {
            if (IsTypedCharacterAccepted(c))
                accepted += c;
            else
                ++refused;
        }
        QInputMethodEvent filtered(event->preeditString(), event->attributes());
        filtered.setCommitString(accepted, event->replacementStart(), event->replacementLength());
        QLineEdit::inputMethodEvent(&filtered);
        for (int i = 0; i < refused; ++i)
            emit CharacterRefused();
    });
}

void TSpinEdit::focusInEvent(QFocusEvent* event)
{
    CallGuarded([&] {
        QLineEdit::focusInEvent(event);
        if (Entered && IsWindowRoundTrip(event->reason()))
            return;
        Entered = true;
        if (event->reason() != Qt::MouseFocusReason)
            selectAll();
    });
}

void TSpinEdit::focusOutEvent(QFocusEvent* event)
{
    CallGuarded([&] {
        QLineEdit::focusOutEvent(event);
        if (IsWindowRoundTrip(event->reason()))
            return;
        Entered = false;
        ClampedValue();
    });
}

void TSpinEdit::resizeEvent(QResizeEvent* event)
{
    CallGuarded([&] {
        QLineEdit::resizeEvent(event);
        // The two buttons share the height inside the one-pixel frame.
        const int half = (height() - 2) / 2;
        const int left = width() - ButtonWidth - 1;
        UpButton->setGeometry(left, 1, ButtonWidth, half);
        DownButton->setGeometry(left, 1 + half, ButtonWidth, height() - 2 - half);
    });
}

} // namespace mm1sim
