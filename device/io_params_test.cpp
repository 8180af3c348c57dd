#include "device/io_params.h"

#include <gtest/gtest.h>

#include <string>

#include "base/dos_file.h"
#include "base/dos_line.h"
#include "base/dos_open.h"
#include "base/dos_test_machine.h"
#include "base/text_reader.h"
#include "device/io_params_file.h"

namespace zova {
namespace {

constexpr uint32_t kLineLimit = 512;

IoParams ParseText(const std::string& text, IoParams params = IoParams{}) {
  TextReader reader;
  EXPECT_TRUE(TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(text.size()), const_cast<char*>(text.data())));
  char line[kLineLimit + 1];
  EXPECT_TRUE(TextReaderFindSection(&reader, kIoParamsSection, line));
  IoParamsParse(nullptr, params, &reader, line);
  TextReaderClose(&reader);
  return params;
}

TEST(IoParamsFileTest, ValuesAreClampedAndConverted) {
  const IoParams p = ParseText(
      "[ioparams]\n"
      "queryioerrors=0\n"
      "retries=12000\n"
      "seekretries=-3\n"
      "buffer=4000000\n"
      "deviojump=256\n"
      "deviojumpreturn=0\n"
      "devioskipfiller=0x50494B53\n"
      "deviobadfiller=\n"
      "autoresumedelay=50\n"
      "checkhandledelay=-1\n"
      "atatimeout=2000\n"
      "atapitimeout=1\n"
      "ataresettimeout=3004\n"
      "unknownkey=5\n"
      "[other]\n"
      "retries=7\n");
  EXPECT_EQ(p.queryIoErrorsCfg, 0);
  EXPECT_EQ(p.queryIoErrors, 0);  // the effective flags follow the configured ones
  EXPECT_EQ(p.queryNotReady, 1);
  EXPECT_EQ(p.retries, 9999);  // and not the 7 of the next section
  EXPECT_EQ(p.seekRetries, 0);
  EXPECT_EQ(p.bufferBytes, kMaxIoBufferBytes);
  EXPECT_EQ(p.jumpSectors, 256);
  EXPECT_EQ(p.jumpReturn, 0);
  EXPECT_EQ(p.skipFiller, kSkipFillerDefault);
  EXPECT_EQ(p.badFillerOn, 0);
  EXPECT_EQ(p.autoResumeDelay, 200);
  EXPECT_EQ(p.checkHandleDelay, 0);
  EXPECT_EQ(p.ataTimeout, 200);
  EXPECT_EQ(p.atapiTimeout, 1);
  EXPECT_EQ(p.ataResetTimeout, 300);

  const IoParams q = ParseText("[ioparams]\nbuffer=0\nautoresumedelay=0\ndeviobadfiller=0x20444142\n");
  EXPECT_EQ(q.bufferBytes, 0);
  EXPECT_EQ(q.autoResumeDelay, 0);
  EXPECT_EQ(q.badFillerOn, 1);
  EXPECT_EQ(q.badFiller, kBadFillerDefault);
}

std::u16string g_appliedPath;
int g_applied = 0;
DevIoScript* const kFakeScript = reinterpret_cast<DevIoScript*>(0x1000);

const IoScriptHooks kHooks = {
    [](void*, IoParams& p, const char16_t* path) {
      ++g_applied;
      g_appliedPath = path;
      p.script = path[0] != 0 ? kFakeScript : nullptr;
    },
    [](const DevIoScript* s) -> const char16_t* { return s == kFakeScript ? u"C:\\ZOVA\\DEVIOHSC.TXT" : nullptr; },
};

TEST(IoParamsFileTest, HandlerScriptGoesThroughItsLayer) {
  SetIoScriptHooks(&kHooks);
  IoParams p = ParseText("[ioparams]\ndeviohandler=\"C:\\ZOVA\\DEVIOHSC.TXT\"\n");
  EXPECT_EQ(g_appliedPath, u"C:\\ZOVA\\DEVIOHSC.TXT");
  EXPECT_EQ(p.script, kFakeScript);
  p = ParseText("[ioparams]\ndeviohandler=\"\"\n", p);  // an empty path removes it
  EXPECT_EQ(p.script, nullptr);
  EXPECT_EQ(g_applied, 2);
  SetIoScriptHooks(nullptr);
  p = ParseText("[ioparams]\ndeviohandler=\"X.TXT\"\n");  // no script layer: ignored
  EXPECT_EQ(g_applied, 2);
}

TEST(IoParamsFileTest, WrittenLinesReadBackTheSame) {
  DosTestMachine m;
  SetIoScriptHooks(&kHooks);
  IoParams p;
  p.queryNotReadyCfg = 0;
  p.retries = 25;
  p.bufferBytes = 65536;
  p.jumpSectors = 1024;
  p.badFillerOn = 0;
  p.ataTimeout = 1;  // 10 ms
  p.atapiTimeout = 700;
  p.autoResume = 1;
  p.autoResumeDelay = 250;
  p.script = kFakeScript;
  const int h = DosExtendedOpen("T:\\IOPARAMS.INI", kDosModeReadWrite, kDosActionCreateOrTruncate, 0, DosLfnFlags,
                                nullptr);
  ASSERT_GT(h, 0);
  ASSERT_TRUE(DosWriteLine(uint16_t(h), kIoParamsSection, -1));
  ASSERT_TRUE(IoParamsWrite(p, uint16_t(h)));
  ASSERT_TRUE(DosCloseHandle(uint16_t(h)));
  const std::string text = m.readHostFile("IOPARAMS.INI");
  EXPECT_NE(text.find("\r\ndeviobadfiller=\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\natatimeout=10\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\ndevioskipfiller=0x50494B53\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\ndeviohandler=\"C:\\ZOVA\\DEVIOHSC.TXT\"\r\n"), std::string::npos);

  const IoParams back = ParseText(text);
  EXPECT_EQ(back.queryNotReady, 0);
  EXPECT_EQ(back.retries, 25);
  EXPECT_EQ(back.bufferBytes, 65536);
  EXPECT_EQ(back.jumpSectors, 1024);
  EXPECT_EQ(back.badFillerOn, 0);
  EXPECT_EQ(back.ataTimeout, 1);
  EXPECT_EQ(back.atapiTimeout, 700);
  EXPECT_EQ(back.autoResume, 1);
  EXPECT_EQ(back.autoResumeDelay, 250);
  EXPECT_EQ(back.script, kFakeScript);
  SetIoScriptHooks(nullptr);
}

TEST(IoParamsTest, DefaultsAndCopies) {
  IoParamsDefaults().retries = 3;
  IoParams p;
  p.autoResumeDelay = 400;
  p.autoResume = 1;
  p.script = kFakeScript;
  p.errorZone.start = 9;
  DefaultIoParams(p);
  EXPECT_EQ(p.retries, 3);
  EXPECT_EQ(p.autoResume, 0);
  EXPECT_EQ(p.autoResumeDelay, 400);  // left as it was
  EXPECT_EQ(p.script, nullptr);
  EXPECT_EQ(p.errorZone.start, 0);
  IoParamsDefaults() = IoParams{};

  IoParams source, destination;
  source.retries = 8;
  source.script = kFakeScript;
  IoParamsCopy(source, destination, false);
  EXPECT_EQ(destination.retries, 8);
  EXPECT_EQ(destination.script, nullptr);  // keeps its own (none)
  EXPECT_EQ(source.script, kFakeScript);
  IoParamsCopy(source, destination, true);
  EXPECT_EQ(destination.script, kFakeScript);  // now only the destination holds it
  EXPECT_EQ(source.script, nullptr);
}

}  // namespace
}  // namespace zova
