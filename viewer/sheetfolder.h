#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

/// The folder the map's sheets are read from, and the memory the last sheet's file took, which the
/// next one is read into: a switch of sheets holds two pictures and nothing else new. A folder whose
/// name is not UTF-8 (one unpacked from an archive made on Windows) is reached through a descriptor
/// held open on it, since Qt's file names are UTF-8 text; messages name it as the user reads it.
class SheetFolder
{
public:
    /// A file up to this size keeps its memory for the next sheet; a larger one gives it back.
    static constexpr qsizetype KeptFileBytes = qsizetype(4) << 20;
    /// The pixels from which a sheet takes long enough to open (about 100 ms for a progressive file of
    /// this size on one core) that the window shows the wait cursor meanwhile.
    static constexpr qint64 SlowSheetPixels = qint64(12) << 20;

    SheetFolder() = default;
    ~SheetFolder();
    SheetFolder(const SheetFolder &) = delete;
    SheetFolder &operator=(const SheetFolder &) = delete;

    /// Sheets from `dir`, named as Qt names files.
    void setPath(const QString &dir);
    /// Sheets from the Pictures folder inside `folder`, given in the file system's own bytes;
    /// `shownAs` is that folder's name as the user reads it.
    void setPathBeside(const QByteArray &folder, const QString &shownAs);
    /// The folder as the user reads it; sheet paths and messages start with it.
    const QString &path() const { return m_path; }
    /// The file of sheet `pictNum` as the user reads it.
    QString sheetPath(int pictNum) const;

    /// The bytes of sheet `pictNum`'s file as SheetFile::read() gives them, in the memory the last
    /// sheet's file took. A failure is "Не могу открыть файл <sheetPath()>".
    const QByteArray &read(int pictNum);
    /// Gives back the last file's memory when it is larger than KeptFileBytes; called once its sheet
    /// is decoded.
    void releaseLargeFile();

    /// Whether the sheet whose file starts with `jpeg` is large enough to open slowly.
    static bool opensSlowly(QByteArrayView jpeg);

    /// Makes every large block of memory (a sheet's pixels and file, libjpeg's coefficients) a mapping
    /// of its own that goes back to the system the moment it is freed, at every size: glibc otherwise
    /// raises its threshold for that to the largest block freed so far and keeps the next sheets in
    /// its heap. Called once, before the first sheet.
    static void returnFreedSheets();

private:
    QString m_path;
    QString m_reachable; ///< m_path as a path that opens, when its text alone does not
    int m_heldFd = -1;
    QByteArray m_bytes;
};
