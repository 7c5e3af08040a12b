#pragma once

class InlineSpinner;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

// The vault navigator's outline area around the rail: the "Load more" row with its failure, and
// what shows in the rail's place while nothing is loaded.
struct VaultNavigatorOutlineAreaViews
{
    QWidget* loadMoreRow = nullptr;
    QLabel* loadMoreSymbol = nullptr;
    QPushButton* loadMore = nullptr;
    InlineSpinner* loadMoreProgress = nullptr;
    QLabel* loadMoreError = nullptr;
    QLabel* loadingView = nullptr;
    QWidget* unavailableView = nullptr;
    QLabel* unavailableSymbol = nullptr;
    QLabel* unavailableTitle = nullptr;
    QLabel* unavailableDescription = nullptr;
};

// The banner shown in the search field's place while Recently Deleted is shown.
struct VaultNavigatorDeletedBannerViews
{
    QWidget* row = nullptr;
    QFrame* banner = nullptr;
    QLabel* symbol = nullptr;
    QLabel* text = nullptr;
    QPushButton* leaveButton = nullptr;
};
