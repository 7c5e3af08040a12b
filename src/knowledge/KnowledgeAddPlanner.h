#pragma once

#include <QString>
#include <QStringList>

#include <variant>

// What an Add Documents submission turns into, decided before anything is sent.
namespace KnowledgeAddPlanner {

// Digest one folder path or one web address into a new folder named `label`.
struct DigestRoute
{
    QString path;
    QString label;
    bool operator==(const DigestRoute&) const = default;
};

struct CreateFolderThenAddRoute
{
    QString label;
    QStringList paths;
    bool operator==(const CreateFolderThenAddRoute&) const = default;
};

struct AddToExistingRoute
{
    QString slug;
    QStringList paths;
    bool operator==(const AddToExistingRoute&) const = default;
};

using Route = std::variant<DigestRoute, CreateFolderThenAddRoute, AddToExistingRoute>;

// A route, or the message that says what is missing.
struct Decision
{
    std::variant<Route, QString> value;

    bool isRoute() const { return std::holds_alternative<Route>(value); }
    const Route* route() const { return std::get_if<Route>(&value); }
    QString failure() const { return isRoute() ? QString() : std::get<QString>(value); }
    bool operator==(const Decision&) const = default;
};

// The sentinel target that creates a new folder named by the label.
inline constexpr char16_t kNewFolderTarget[] = u"__new_folder__";

Decision planKnowledgeAdd(const QString& targetKey, const QString& label, bool useURL, const QString& url,
                          const QStringList& paths);

} // namespace KnowledgeAddPlanner
