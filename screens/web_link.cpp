/*
 * Hands the built-in address to a replaceable opener, or to QDesktopServices while that is empty.
 */
#include "web_link.h"

#include "web_address.h"

#include <QDesktopServices>

#include <utility>

namespace {

UrlOpener& customOpener()
{
    static UrlOpener opener;
    return opener;
}

}  // namespace

QUrl makerSite()
{
    // StrictMode makes a malformed address an invalid QUrl instead of correcting it.
    return QUrl(QString::fromUtf8(WebAddress), QUrl::StrictMode);
}

void openMakerSite()
{
    if (customOpener())
        customOpener()(makerSite());
    else
        QDesktopServices::openUrl(makerSite());
}

void setUrlOpener(UrlOpener opener)
{
    customOpener() = std::move(opener);
}
