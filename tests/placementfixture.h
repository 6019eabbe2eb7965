#pragma once

#include <QByteArray>
#include <QFile>
#include <QRect>
#include <QString>
#include <QTest>
#include <QWidget>

#include <memory>

// What the placement tests share: the placement file's bytes on disk and the form placed.

/// Where and how large the program's window opens when nothing is restored.
inline const QRect DefaultGeometry(212, 124, 657, 525);

/// A bare form standing in for the program's window, at the window's own first place.
inline std::unique_ptr<QWidget> makeForm()
{
    auto form = std::make_unique<QWidget>();
    form->setGeometry(DefaultGeometry);
    return form;
}

inline void showAndWait(QWidget *form)
{
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

/// The file's bytes, or "<unreadable>" when it does not open.
inline QByteArray readFile(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

/// Writes `bytes` as the whole of the file.
inline void writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}
