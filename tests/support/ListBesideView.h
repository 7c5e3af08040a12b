#pragma once

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QListWidget>
#include <QTest>
#include <QWidget>

#include <functional>

// A window with a one-row list and, beside it, the view a test puts there: the keys' other place
// to be. The window's size is the test's: the view's changing minimum is not handed to it.
struct ListBesideView
{
    ListBesideView(const QString& row, const QSize& size)
        : list(new QListWidget(&window))
        , layout(new QHBoxLayout(&window))
    {
        list->addItem(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        layout->addWidget(list);
        window.resize(size);
    }
    void place(QWidget* view) { layout->addWidget(view, 1); }
    // The user clicks the list's row: the list takes the keys.
    void clickRow() const
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    }

    QWidget window;
    QListWidget* list;
    QHBoxLayout* layout;
};

// Once a reply has ended: the composer's fresh field (read through `field`, as it is made anew)
// is on screen and the claims queued for it have had their turns.
inline bool freshFieldSettled(const std::function<QWidget*()>& field)
{
    if (!QTest::qWaitFor([&] { return field()->isVisible(); }))
        return false;
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    QTest::qWait(50);
    return true;
}
