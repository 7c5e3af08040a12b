#include "knowledge/KnowledgeDefaultApplication.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QMimeDatabase>

#include <memory>

// GIO's D-Bus headers name a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

// GIO and the libraries it brings are loaded when the first name is asked for, not at start.
struct KnowledgeGio
{
    decltype(&g_content_type_from_mime_type) contentTypeFromMimeType = nullptr;
    decltype(&g_app_info_get_default_for_type) defaultForType = nullptr;
    decltype(&g_app_info_get_name) name = nullptr;
    decltype(&g_free) free = nullptr;
    decltype(&g_object_unref) unref = nullptr;

    bool isLoaded() const { return contentTypeFromMimeType && defaultForType && name && free && unref; }

    static const KnowledgeGio& shared()
    {
        static const KnowledgeGio gio = [] {
            KnowledgeGio loaded;
            QLibrary library(QStringLiteral("gio-2.0"), 0);
            loaded.contentTypeFromMimeType =
                reinterpret_cast<decltype(&g_content_type_from_mime_type)>(library.resolve("g_content_type_from_mime_type"));
            loaded.defaultForType =
                reinterpret_cast<decltype(&g_app_info_get_default_for_type)>(library.resolve("g_app_info_get_default_for_type"));
            loaded.name = reinterpret_cast<decltype(&g_app_info_get_name)>(library.resolve("g_app_info_get_name"));
            loaded.free = reinterpret_cast<decltype(&g_free)>(library.resolve("g_free"));
            loaded.unref = reinterpret_cast<decltype(&g_object_unref)>(library.resolve("g_object_unref"));
            return loaded;
        }();
        return gio;
    }
};

struct KnowledgeGFree
{
    void operator()(gchar* text) const { KnowledgeGio::shared().free(text); }
};

struct KnowledgeGObjectUnref
{
    void operator()(GAppInfo* info) const { KnowledgeGio::shared().unref(info); }
};

} // namespace

namespace KnowledgeDefaultApplication {

QString nameForFile(const QString& path)
{
    const KnowledgeGio& gio = KnowledgeGio::shared();
    if (!gio.isLoaded())
        return {};
    const QByteArray mimeType = QMimeDatabase().mimeTypeForFile(path).name().toUtf8();
    const std::unique_ptr<gchar, KnowledgeGFree> contentType(gio.contentTypeFromMimeType(mimeType.constData()));
    if (!contentType)
        return {};
    const std::unique_ptr<GAppInfo, KnowledgeGObjectUnref> application(gio.defaultForType(contentType.get(), FALSE));
    if (!application)
        return {};
    const char* name = gio.name(application.get());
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
