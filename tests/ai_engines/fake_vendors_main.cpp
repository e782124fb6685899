// The vendor fakes as a program of their own, for the check with the
// official OpenAI and Anthropic clients: prints "port N", serves one
// streamed answer of each API until its standard input closes, then prints
// each request it saw.
#include <cstdio>
#include <iostream>

#include "ai_engines/vendors.hpp"

int main() {
  engines_test::GatewayFake fake(false);
  fake.script(
      "POST", "/v1/chat/completions",
      {engines_test::sse(
          {": keep-alive", engines_test::openai_delta("Hel"), engines_test::openai_delta("lo"),
           engines_test::openai_delta(" there"), engines_test::openai_finish(), "data: [DONE]"},
          5)});
  fake.script("POST", "/v1/messages",
              {engines_test::sse(engines_test::anthropic_stream({"Hel", "lo", " there"}), 5)});
  fake.script("GET", "/v1/models", {engines_test::openai_models()});
  std::printf("port %d\n", fake.port());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  for (const auto& s : fake.seen()) {
    auto header = [&](const char* name) { return s.header(name).value_or(""); };
    std::printf("seen %s %s|%s|%s|%s|%s|%s\n", s.method.c_str(), s.path.c_str(),
                s.authorization.c_str(), header("x-api-key").c_str(),
                header("anthropic-version").c_str(), s.content_type.c_str(), s.body.c_str());
  }
  return 0;
}
