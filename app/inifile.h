#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// An INI file read and written with the rules of Windows' private-profile functions: section and key
/// names compare case-insensitively, blanks around "=" and around the value are trimmed, lines whose
/// first non-blank character is ";" are comments, lines without "=" inside a section are ignored, and
/// of duplicate sections or keys the first one wins.
///
/// The file is held as its lines, so everything this program does not change (other sections, comments,
/// foreign keys) is written back as it was. Bytes are read and written as Latin-1: every byte maps to
/// one character and back, so text in any other encoding survives a rewrite unchanged. CRLF, LF and CR
/// alone all end a line. A write replaces the whole file at once, with CRLF line ends: a temporary file
/// in the same folder ("<name>.save-XXXXXX"), synced to disk, is renamed over the old one only when all
/// of it is there, so a crash or a full disk never leaves half a file behind; one that a killed save
/// left is removed by the next save.
class IniFile
{
public:
    /// The largest file, counted as save() writes it: far more than any placement file, and a bigger one
    /// is not ours and is not read into memory.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;
    /// The room load() leaves below MaxFileSize, in a file not written by save(), for the keys a program
    /// sets before it saves.
    static constexpr qint64 RoomForKeys = 64 * 1024;

    explicit IniFile(QString fileName);

    const QString &fileName() const { return m_fileName; }

    /// Reads the file. A missing file reads as empty and is not an error. Throws CitymapError
    /// ("Не могу прочитать %s") when the path exists but is not a readable regular file, or is larger
    /// than MaxFileSize as save() would write it, or than MaxFileSize - RoomForKeys when it is not in
    /// that form already.
    void load();
    /// Whether the text read holds NUL bytes: what a crash leaves in a file whose blocks were allocated
    /// but never written. No INI text holds them.
    bool isDamaged() const { return m_damaged; }

    /// The value of `key` in `section`, or nothing when the section or the key is absent.
    std::optional<QString> value(const QString &section, const QString &key) const;
    bool contains(const QString &section, const QString &key) const
    {
        return value(section, key).has_value();
    }

    /// Sets `key` in `section`: an existing key's line is replaced where it stands; a new key goes after
    /// the section's last non-blank line; a new section is appended at the end of the file.
    void setValue(const QString &section, const QString &key, const QString &value);

    /// Writes the whole file (NUL bytes left out). Throws CitymapError ("Не могу записать в %s") when the
    /// write fails, and for a text larger than MaxFileSize, which nothing read and set under
    /// RoomForKeys reaches; the old file is then left as it was.
    void save() const;

    /// The file's text as save() writes it.
    QByteArray toBytes() const;
    /// Replaces the lines with those of `bytes` (as read from a file).
    void setBytes(const QByteArray &bytes);

private:
    struct SectionSpan
    {
        qsizetype header = -1;
        qsizetype end = -1;
    };

    SectionSpan findSection(const QString &section) const;
    qsizetype findKey(const SectionSpan &span, const QString &key) const;

    QString m_fileName;
    QStringList m_lines;
    bool m_damaged = false;
};
