#include "gui/main_window.hpp"

#include <array>
#include <utility>

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "gui/error_handler.hpp"
#include "experiment/experiment.hpp"
#include "text/general_format.hpp"
#include "gui/spin_edit.hpp"

namespace mm1sim {

namespace {

constexpr QPoint DesignedPosition(199, 222);
constexpr QSize DesignedOuterSize(1043, 387);
constexpr int MinRunCount = 50;
constexpr int MaxRunCount = 100;
constexpr int EmptyLabelWidth = 3;

// The design's "MS Sans Serif" at 11 pixels; where it is missing, Liberation
// Sans has near enough the same widths for the captions to keep their places.
QFont DesignedFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(11);
    return font;
}

// Labels size themselves to their text, as they grow to the right when a
// result is written. An empty one holds a sliver of the line a caption is
// laid out in; Qt's hint for it, the font's height, is a pixel short of that.
void SetCaption(QLabel* label, const QString& caption)
{
    label->setText(caption);
    if (caption.isEmpty())
        label->resize(EmptyLabelWidth,
                      label->fontMetrics().boundingRect(QRect(), Qt::TextSingleLine, caption).height());
    else
        label->adjustSize();
}

bool IsEnterKey(const QKeyEvent& event)
{
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The separator that formatting can write: the locale's own when it is one
// ASCII character, as it is for Latin and Cyrillic locales, else a point.
char DecimalSeparatorOf(const QLocale& locale)
{
    const QString point = locale.decimalPoint();
    return point.size() == 1 && point.front().unicode() < 0x80 ? static_cast<char>(point.front().unicode()) : '.';
}

} // namespace

TForm1::TForm1(std::function<QLocale()> regionalSettings) : RegionalSettings(std::move(regionalSettings))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    setFont(DesignedFont());
    move(DesignedPosition);
    resize(DesignedOuterSize);

    Label1 = CreateLabel("Label1", 88, 24, QStringLiteral("Число запусков"));
    Label2 = CreateLabel("Label2", 168, 56, QStringLiteral("Математическое ожидание:"));
    Label3 = CreateLabel("Label3", 16, 80, QStringLiteral("Число клиентов"));
    Label4 = CreateLabel("Label4", 168, 80, QString());
    Label5 = CreateLabel("Label5", 328, 56, QStringLiteral("Дисперсия:"));
    Label6 = CreateLabel("Label6", 328, 80, QString());
    Label7 = CreateLabel("Label7", 16, 112, QStringLiteral("Среднее время ожидания"));
    Label8 = CreateLabel("Label8", 16, 136, QStringLiteral("Max время ожидания"));
    Label9 = CreateLabel("Label9", 168, 112, QString());
    Label10 = CreateLabel("Label10", 328, 112, QString());
    Label11 = CreateLabel("Label11", 168, 136, QString());
    Label12 = CreateLabel("Label12", 328, 136, QString());
    Label13 = CreateLabel("Label13", 16, 160, QStringLiteral("Средняя длина очереди"));
    Label14 = CreateLabel("Label14", 168, 160, QString());
    Label15 = CreateLabel("Label15", 328, 160, QString());
    Label16 = CreateLabel("Label16", 16, 184, QStringLiteral("Мах длина очереди"));
    Label17 = CreateLabel("Label17", 168, 184, QString());
    Label18 = CreateLabel("Label18", 328, 184, QString());

    SpinEdit1 = new TSpinEdit(MinRunCount, MaxRunCount, this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setGeometry(192, 16, 121, 22);
    // The caption names the field for screen readers.
    Label1->setBuddy(SpinEdit1);

    Button1 = new QPushButton(QStringLiteral("Старт"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(200, 296, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    Button1->installEventFilter(this);

    ReadRegionalSettings();
    SpinEdit1->setFocus();
}

QLabel* TForm1::CreateLabel(const char* name, int left, int top, const QString& caption)
{
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    SetCaption(label, caption);
    return label;
}

void TForm1::Button1Click()
{
    CallGuarded([this] { RunAndShow(); });
}

void TForm1::RunAndShow()
{
    // The field clamps when it loses the focus, but a press by an accessibility
    // action, or a click on the window while another one is active, comes with
    // the focus still in the field.
    const int RunCount = SpinEdit1->ClampedValue();
    const std::array<double, 10> values = RunExperiment(RunCount).Values();
    const std::array<QLabel*, 10> labels = {Label4,  Label6,  Label9,  Label10, Label11,
                                            Label12, Label14, Label15, Label17, Label18};
    for (std::size_t i = 0; i < values.size(); ++i)
        SetCaption(labels[i], QString::fromStdString(FormatGeneral(values[i], DecimalSeparator)));
}

void TForm1::ReadRegionalSettings()
{
    DecimalSeparator = DecimalSeparatorOf(RegionalSettings());
    SpinEdit1->SetDecimalSeparator(DecimalSeparator);
}

// Qt's push button clicks on Enter only when it is a default button, and
// Button1 is none, so that Enter elsewhere in the window presses nothing;
// focused, it answers Return and keypad Enter as it answers Space.
bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    bool consumed = false;
    CallGuarded([&] {
        if (watched == Button1 && event->type() == QEvent::KeyPress &&
            IsEnterKey(static_cast<const QKeyEvent&>(*event))) {
            consumed = true;
            Button1->click();
        } else {
            consumed = QWidget::eventFilter(watched, event);
        }
    });
    return consumed;
}

void TForm1::changeEvent(QEvent* event)
{
    CallGuarded([&] {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::LocaleChange)
            ReadRegionalSettings();
    });
}

void TForm1::moveEvent(QMoveEvent* event)
{
    CallGuarded([&] {
        QWidget::moveEvent(event);
        FitOuterSize();
    });
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    CallGuarded([&] {
        QWidget::resizeEvent(event);
        FitOuterSize();
    });
}

// The designed size includes the frame, which Qt knows only once the window
// manager has framed the shown window; without a window manager there is no
// frame and the client area already has the designed size.
void TForm1::FitOuterSize()
{
    if (OuterSizeFitted || !isVisible())
        return;
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.isNull())
        return;
    OuterSizeFitted = true;
    resize(DesignedOuterSize - frame);
}

} // namespace mm1sim
