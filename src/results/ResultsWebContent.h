#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

// A web preview of the Results viewer: inline HTML, a committed HTML artifact, a backend
// "/files/" page or a video platform's embed. The web engine is large, so the view lives in the
// web view plug-in, loaded on first use through the factory registered here; without a view the
// viewer says the preview is unavailable, and why when the engine is missing or cannot start.
class ResultsWebContent : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { inlineHTML, committedHTML, fileHTML, webEmbed };

    struct Setup
    {
        Kind kind = Kind::inlineHTML;
        QString html;       // inline content
        QUrl url;           // the artifact file, the "/files/" page or the embed URL
        QString authToken;  // sent only to `backendOrigin`
        std::optional<QUrl> backendOrigin;
    };

    // What to put into the web view for a setup.
    struct Load
    {
        enum class Mode { nothing, page, request };
        Mode mode = Mode::nothing;
        QString html;          // page: the document
        QUrl baseURL;          // page: its base (empty: none)
        QUrl url;              // request: the address
        QString authToken;     // request: the token, already checked against the origin
    };
    // Pages are built here; the committed artifact is read as strict UTF-8.
    static Load loadFor(const Setup& setup);

    using Factory = std::function<ResultsWebContent*(const Setup&, QWidget* parent)>;

    using QWidget::QWidget;

    virtual const Setup& setup() const = 0;
    // The same kind with possibly new values: loads again as each kind's update rule says.
    virtual void update(const Setup& setup) = 0;

    static void setFactory(Factory factory);
    static bool hasFactory();
    // A new web view, or nullptr when no factory is registered.
    static ResultsWebContent* create(const Setup& setup, QWidget* parent);
    // Why the factory made no view (the engine is missing or cannot start); empty otherwise.
    static void setUnavailableText(const QString& text);
    static QString unavailableText();

    // Opens an http(s) address from a preview in the browser (tests replace the desktop through
    // MessageLinkOpener's handler).
    static void openExternally(const QUrl& url);
};
