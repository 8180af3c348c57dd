#pragma once
// The Language command: what holds texts of the old language is let go,
// the language is chosen again and every window rebuilds its texts.
namespace zova {

class MainWindow;

void ChangeLanguage(MainWindow* app, bool rerunSelection);

}  // namespace zova
