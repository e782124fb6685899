// The gateway fake as a program of its own, for the check of the fake with
// the official OpenAI client: prints "port N", serves one streamed answer
// until its standard input closes, then prints each request it saw.
#include <cstdio>
#include <iostream>

#include "ai/support.hpp"

int main() {
  ai_test::GatewayFake fake(false);
  fake.script("POST", "/v1/chat/completions",
              {ai_test::sse({": keep-alive", ai_test::piece("Hel"), ai_test::piece("lo"),
                             ai_test::piece(" there"), "data: [DONE]"},
                            5)});
  std::printf("port %d\n", fake.port());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  for (const auto& s : fake.seen())
    std::printf("seen %s %s|%s|%s|%s\n", s.method.c_str(), s.path.c_str(), s.authorization.c_str(),
                s.content_type.c_str(), s.body.c_str());
  return 0;
}
