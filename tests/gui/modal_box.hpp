#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace mm1sim {

// Waits for the next application-modal message box, notes what it shows and
// closes it with a mouse click on its OK button.
class TModalBoxCloser {
public:
    TModalBoxCloser()
    {
        Poll.setInterval(10);
        QObject::connect(&Poll, &QTimer::timeout, [this] { CloseIfShown(); });
        Poll.start();
    }

    bool Seen = false;
    QString Text;
    QString Title;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    int ButtonCount = 0;
    bool HasOkButton = false;
    Qt::WindowModality Modality = Qt::NonModal;

private:
    void CloseIfShown()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        Poll.stop();
        Seen = true;
        Text = box->text();
        Title = box->windowTitle();
        Icon = box->icon();
        ButtonCount = static_cast<int>(box->buttons().size());
        HasOkButton = box->button(QMessageBox::Ok) != nullptr;
        Modality = box->windowModality();
        QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    }

    QTimer Poll;
};

} // namespace mm1sim
