#pragma once

#include "addcursors.h"
#include "citymapapplication.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

/// What a message box said, captured by MessageBoxAnswer.
struct SeenMessageBox
{
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

/// Answers the next modal message box by clicking the button captioned `answer` (or its default
/// button), recording what the box showed. Arm it before the action that opens the box.
class MessageBoxAnswer
{
public:
    explicit MessageBoxAnswer(QString answer = QString()) : m_answer(std::move(answer))
    {
        QTimer::singleShot(0, &m_context, [this] { answer_(); });
    }
    const SeenMessageBox &box() const { return m_box; }

private:
    void answer_()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            // The box is not up yet: look again once the events now pending are handled.
            if (++m_tries < 1000)
                QTimer::singleShot(0, &m_context, [this] { answer_(); });
            return;
        }
        m_box.seen = true;
        m_box.title = box->windowTitle();
        m_box.text = box->text();
        m_box.icon = box->icon();
        QAbstractButton *chosen = box->defaultButton();
        for (QAbstractButton *b : box->buttons()) {
            m_box.buttons << b->text();
            if (!m_answer.isEmpty() && b->text() == m_answer)
                chosen = b;
        }
        if (!chosen && !box->buttons().isEmpty())
            chosen = box->buttons().first();
        chosen->click();
    }

    QObject m_context; // cancels the pending look when the answer goes out of scope
    QString m_answer;
    SeenMessageBox m_box;
    int m_tries = 0;
};

/// Types `text` into `widget` one character at a time, as key presses carrying that text (QTest's own
/// keyClicks knows only Latin-1 keys).
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        const auto key = Qt::Key(ch.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, widget, key, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, key, QString(ch), Qt::NoModifier);
    }
}

/// A double click as the window system delivers it: press, release, press (reported as a double
/// click), release. QTest's widget overload sends the double-click event alone.
inline void doubleClick(QWidget *widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget *window = widget->window();
    QTest::mouseDClick(window->windowHandle(), button, Qt::NoModifier, widget->mapTo(window, pos));
}

/// main() for tests of the window: the program's own application object and cursors.
#define CITYMAP_TEST_MAIN(TestClass)                                                                          \
    int main(int argc, char *argv[])                                                                          \
    {                                                                                                         \
        CitymapApplication app(argc, argv);                                                                   \
        AddCursors();                                                                                         \
        TestClass test;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                            \
        return QTest::qExec(&test, argc, argv);                                                               \
    }
