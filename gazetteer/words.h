#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

/// Word `n` (1-based) of `line`, where a word is a maximal run of characters other than
/// `delimiter`: leading delimiters are skipped and a run of delimiters separates just two words,
/// so "7;;Б;2" has the words "7", "Б" and "2". The empty text when the line has fewer words.
QString extractWord(int n, QStringView line, QChar delimiter = u';');
/// The same word as a view into `line`, without a copy.
QStringView extractWordView(int n, QStringView line, QChar delimiter = u';');
/// Words 1..`count` of `line` into `words`, in one pass; missing words are empty.
void extractWordViews(QStringView line, QStringView *words, int count, QChar delimiter = u';');
