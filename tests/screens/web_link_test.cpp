/*
 * Catches what openMakerSite() opens: one valid https address, equal to makerSite(). The opener is
 * emptied before `opened` goes away.
 */
#include "web_link.h"

#include <gtest/gtest.h>

TEST(MakerSite, IsAnHttpsAddressOpenedThroughTheOpener)
{
    QList<QUrl> opened;
    setUrlOpener([&opened](const QUrl& url) { opened.append(url); });
    openMakerSite();
    setUrlOpener({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], makerSite());
    EXPECT_TRUE(makerSite().isValid());
    EXPECT_EQ(makerSite().scheme(), QStringLiteral("https"));
}
