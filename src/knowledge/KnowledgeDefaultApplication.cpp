#include "knowledge/KnowledgeDefaultApplication.h"

#include <QCoreApplication>
#include <QMimeDatabase>

#include <memory>

// GIO's D-Bus headers name a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

struct KnowledgeGFree
{
    void operator()(gchar* text) const { g_free(text); }
};

struct KnowledgeGObjectUnref
{
    void operator()(GAppInfo* info) const { g_object_unref(info); }
};

} // namespace

namespace KnowledgeDefaultApplication {

QString nameForFile(const QString& path)
{
    const QByteArray mimeType = QMimeDatabase().mimeTypeForFile(path).name().toUtf8();
    const std::unique_ptr<gchar, KnowledgeGFree> contentType(g_content_type_from_mime_type(mimeType.constData()));
    if (!contentType)
        return {};
    const std::unique_ptr<GAppInfo, KnowledgeGObjectUnref> application(g_app_info_get_default_for_type(contentType.get(), FALSE));
    if (!application)
        return {};
    const char* name = g_app_info_get_name(application.get());
    return name ? QString::fromUtf8(name).trimmed() : QString();
}

QString openTitle(const QString& path)
{
    const QString name = nameForFile(path);
    if (name.isEmpty())
        return QCoreApplication::translate("KnowledgeOriginal", "Open");
    return QCoreApplication::translate("KnowledgeOriginal", "Open in %1").arg(name);
}

} // namespace KnowledgeDefaultApplication
