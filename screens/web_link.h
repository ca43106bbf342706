#pragma once

#include <QUrl>

#include <functional>

// The maker's web site (a build setting, http or https only), shared by the
// logo of both windows.
QUrl makerSite();

// Opens makerSite() in the desktop's browser; the outcome is ignored.
void openMakerSite();

// Replaces the browser, e.g. to see the address in a test; an empty function
// puts the desktop's browser back.
using UrlOpener = std::function<void(const QUrl&)>;
void setUrlOpener(UrlOpener opener);
