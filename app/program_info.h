#pragma once
// What the program says about itself: its name, version and maker, shown
// in titles and the About box.
namespace zova {

constexpr char kProgramName[] = "ZOVA";
constexpr char kProgramVersion[] = "4.1";
constexpr char kProgramTitle[] = "ZOVA Disk Editor and Data Recovery for DOS";
constexpr char kProgramNotice[] = "(c) ZOVA developers";
constexpr char kProgramSiteFirst[] = "www.zova-recovery.example";
constexpr char kProgramSiteSecond[] = "zova.example.org";

}  // namespace zova
