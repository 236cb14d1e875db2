#pragma once

#include <functional>

#include <QLocale>
#include <QWidget>

class QLabel;
class QPushButton;

namespace mm1sim {

class TSpinEdit;

// The program's only window: the run-count field, the Start button and the
// table of ten results. It owns its controls; they sit at fixed positions.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // The window with all its controls, the field focused. `regionalSettings`
    // gives the locale whose decimal separator numbers are shown with; it is
    // asked now and again on every locale change.
    explicit TForm1(std::function<QLocale()> regionalSettings = &QLocale::system);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    QLabel* Label12;
    QLabel* Label13;
    QLabel* Label14;
    QLabel* Label15;
    QLabel* Label16;
    QLabel* Label17;
    QLabel* Label18;
    TSpinEdit* SpinEdit1;
    QPushButton* Button1;

public slots:
    // Button1's click: runs the experiment with the field's run count and
    // shows its ten values, or the error box when it fails; blocks the window
    // until every run is done. O(run count) runs.
    void Button1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Button1Click's work, which may raise.
    void RunAndShow();
    QLabel* CreateLabel(const char* name, int left, int top, const QString& caption);
    void ReadRegionalSettings();
    void FitOuterSize();

    std::function<QLocale()> RegionalSettings;
    char DecimalSeparator = '.';
    bool OuterSizeFitted = false;
};

} // namespace mm1sim
