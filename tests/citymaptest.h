#pragma once

#include "AddCursors.h"
#include "citymapapplication.h"

#include <QAbstractButton>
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
