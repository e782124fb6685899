// A real GL window for tests and benchmarks that draw textures: GLFW and the
// toolkit's GL backend in this process's own Xvfb (gui_harness), one frame at
// a time, with the pixels readable before the buffers swap.
#pragma once

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <cstdint>
#include <functional>

#include "ui/support/gui_harness.hpp"

namespace ui::testing {

class GlWindow {
 public:
  GlWindow(int width, int height) : width_(width), height_(height) {
    if (!ensure_display() || !glfwInit()) return;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    window_ = glfwCreateWindow(width, height, "test", nullptr, nullptr);
    if (!window_) return;
    glfwMakeContextCurrent(window_);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window_, false);
    ImGui_ImplOpenGL3_Init("#version 130");
  }
  ~GlWindow() {
    if (!window_) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window_);
    glfwTerminate();
  }
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;
  bool ok() const { return window_ != nullptr; }

  // Draws `body` in a window filling the frame; with `x` and `y` given,
  // answers the pixel there (0xRRGGBB, from the top left) before the swap.
  uint32_t frame(const std::function<void()>& body, int x = -1, int y = -1) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width_), static_cast<float>(height_)));
    ImGui::Begin("view", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
    ImGui::Render();
    int w = 0, h = 0;
    glfwGetFramebufferSize(window_, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    uint8_t px[4] = {};
    if (x >= 0 && y >= 0) {
      glReadBuffer(GL_BACK);
      glReadPixels(x, h - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    }
    glfwSwapBuffers(window_);
    return (uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2];
  }

 private:
  int width_, height_;
  GLFWwindow* window_ = nullptr;
};

}  // namespace ui::testing
