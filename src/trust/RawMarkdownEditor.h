#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

class AboutYouViewModel;

// The profile as its stored Markdown text: every keystroke goes straight to the model's raw
// text (and counts as activity); the window's Save writes exactly what is shown.
class RawMarkdownEditor : public QWidget
{
    Q_OBJECT
public:
    explicit RawMarkdownEditor(AboutYouViewModel* model, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }

private:
    void showModelText();

    QPointer<AboutYouViewModel> m_model;
    QPlainTextEdit* m_editor;
};
