#pragma once

#include <QDialog>
#include <QSize>

class KnowledgeLibraryViewModel;
class QLabel;

// A sheet of the library whose content comes with the explorers: its title and frame.
class KnowledgeLibraryPlaceholderSheet : public QDialog
{
    Q_OBJECT
public:
    struct Frame
    {
        QSize minimum;
        QSize ideal;
        QSize maximum;
    };
    static Frame graphExplorerFrame() { return {{1100, 640}, {1280, 800}, {2400, 1600}}; }
    static Frame connectionsExplorerFrame() { return {{980, 560}, {1200, 720}, {2200, 1400}}; }
    // The Add Documents sheet's smallest frame.
    static Frame addDocumentsFrame() { return {{440, 220}, {520, 320}, {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}}; }

    KnowledgeLibraryPlaceholderSheet(const QString& title, const QString& detail, const Frame& frame, QWidget* parent);

    QString titleText() const;
    void setDetail(const QString& detail);
    QString detailText() const;

private:
    QLabel* m_title;
    QLabel* m_detail;
};
