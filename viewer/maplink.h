#pragma once

#include <QButtonGroup>
#include <QString>
#include <QToolButton>

#include <memory>
#include <vector>

/// One place where the shown street lies: its map cell and the button that shows it. The item owns
/// the button.
class TMapLink
{
public:
    static constexpr int ButtonWidth = 75;
    static constexpr int ButtonHeight = 22;
    static constexpr int ButtonLeft = 5;

    /// `buttonParent`: the widget the button is shown on, if known already.
    explicit TMapLink(QWidget *buttonParent = nullptr);
    ~TMapLink();
    TMapLink(const TMapLink &) = delete;
    TMapLink &operator=(const TMapLink &) = delete;

    QToolButton *Button;
    int Kvadrat = 0;
    int PictNum = 0;
    QString Letter;
};

/// The links of the street now shown, in button order. The buttons of one list form a radio group:
/// putting one down pops up the other; clearing the list destroys every button.
class TMapLinkList
{
public:
    /// `buttonParent`: the widget the buttons are shown on; created there, they need no reparenting.
    explicit TMapLinkList(QWidget *buttonParent = nullptr);
    ~TMapLinkList();

    TMapLink *Add();
    void Clear();
    int Count() const { return static_cast<int>(m_items.size()); }
    TMapLink *Items(int index) const { return m_items.at(index).get(); }
    QButtonGroup *group() const { return m_group.get(); }

private:
    QWidget *m_buttonParent;
    std::unique_ptr<QButtonGroup> m_group;
    std::vector<std::unique_ptr<TMapLink>> m_items;
};

/// Appends a link to `List`, captions its button "%d %s-%d" and gives it its index as `Tag`.
TMapLink *AddLink(TMapLinkList *List, int PictNum, const QString &Letter, int Kvadrat);

/// The index a link button carries.
int ButtonTag(const QAbstractButton *button);
