#include "plugins/pluginsource.h"

#include <gtest/gtest.h>

TEST(pluginsource, the_service_origin_or_https_only) {
  const std::string service = "http://127.0.0.1:8765";
  for (const char *url : {"http://127.0.0.1:8765/p/a.qxp", "HTTP://127.0.0.1:8765/p/a.qxp",
                          "https://plugins.example/a.qxp", "https://127.0.0.1:9/a.qxp"})
    EXPECT_EQ(pluginsourceproblem(url, service), "") << url;
  for (const char *url :
       {"http://localhost:8765/a.qxp", "http://127.0.0.1:8766/a.qxp", "http://127.0.0.1/a.qxp",
        "http://127.0.0.1:8765@evil.example/a.qxp", "ftp://127.0.0.1:8765/a.qxp", "file:///tmp/a.qxp", "/p/a.qxp"})
    EXPECT_NE(pluginsourceproblem(url, service), "") << url;
  // An https service: its own plain-http address is another origin.
  EXPECT_EQ(pluginsourceproblem("https://phone.example:443/a.qxp", "https://phone.example"), "");
  EXPECT_NE(pluginsourceproblem("http://phone.example/a.qxp", "https://phone.example"), "");
}
