#pragma once

#include <QString>

#include <stdexcept>

namespace vidmira {

// An error of a desktop automation action itself, as opposed to one of the automation
// service, which actions pass on unchanged: a domain (the action's type name, or
// "VidmiraShortcuts" for the shared JSON step), a small code and the text the user sees.
class DesktopActionError : public std::runtime_error {
public:
    DesktopActionError(QString domain, int code, QString description)
        : std::runtime_error(description.toStdString())
        , domain_(std::move(domain))
        , code_(code)
        , description_(std::move(description))
    {
    }
    const QString& domain() const { return domain_; }
    int code() const { return code_; }
    const QString& description() const { return description_; }

private:
    QString domain_;
    int code_;
    QString description_;
};

} // namespace vidmira
