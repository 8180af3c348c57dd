#include "volume/ui/cluster_map_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/test_temp_folder.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"
#include "volume/cluster_map.h"
#include "volume/cluster_map_report.h"
#include "volume/stand_in_fs_test_support.h"
#include "volume/vfs_test_support.h"

namespace zova {
namespace {

std::u16string DosName(const std::filesystem::path& p) {
  std::u16string name = u"C:";  // the host's drive C: is its root folder
  for (char ch : p.string()) name += ch == '/' ? u'\\' : char16_t(ch);
  return name;
}

class ClusterMapDialogsTest : public DialogRunTest {
 protected:
  ClusterMapDialogsTest() : view(VfsTreeSource{nullptr, nullptr, test::kStandInFs, nullptr}, 0) {
    test::MakeFixedNodes(view);
    view.clusterSize = 4096;
    view.clusterMap = IntervalList::Create();
    view.clusterMap->IntervalListInsert(10, 5, 1);
    view.clusterMap->IntervalListInsert(15, 3, 1);
    view.clusterMap->IntervalListInsert(30, 1, 1);
    view.mapBuilt = 1;
    ClusterMapUiServices services;
    services.defaultPath = [this](const char* name, char16_t* out, int capacity) {
      const std::u16string path = DosName(folder / name);
      path.copy(out, size_t(capacity));
      out[std::min<size_t>(path.size(), size_t(capacity))] = 0;
    };
    InstallClusterMapUi(services);
  }
  ~ClusterMapDialogsTest() override { RemoveClusterMapUi(); }

  // In the working folder: only there may DOS change files of the default C:.
  test::TempFolder folder{(std::filesystem::current_path() / "zova-clusmap").string()};
  FsView view;
};

TEST_F(ClusterMapDialogsTest, TheReportGoesToTheFileTheDialogCreated) {
  PostKey(kKeyEnter);
  FsViewClusterListReport(view, nullptr);
  std::ifstream in(folder / "cluslist.txt", std::ios::binary);
  ASSERT_TRUE(in) << "cluslist.txt in the last-used folder";
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "10 8\r\n30 1\r\n");
}

TEST_F(ClusterMapDialogsTest, CancellingTheReportWritesNothing) {
  PostKey(kKeyEsc);
  ClusterReportChoice choice;
  EXPECT_FALSE(MapHooks().ClusterReportDialog(view, nullptr, choice));
  EXPECT_EQ(choice.answer, ClusterReportAnswer::kCancel);
  EXPECT_FALSE(std::filesystem::exists(folder / "cluslist.txt"));
}

}  // namespace
}  // namespace zova
