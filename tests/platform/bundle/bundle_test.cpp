/*
 * Writes small archives into a temporary folder, loads them through BundleSystem::Current() and
 * checks the assets or the refusals that come back. A refused load gives an empty pointer, so the
 * tests read the reason from the captured log. Damaged input is mostly made by editing a valid
 * archive or image at fixed offsets of its format, which ties those tests to the zip, PNG and JPEG
 * layouts. Background loads need the main thread: a test either steps the engine until the load is
 * done or blocks in WaitForCompletion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "BundleTestFiles.h"
#include "platform/bundle/BuiltinResources.h"
#include "platform/bundle/BundleManifest.h"
#include "platform/bundle/BundleSystem.h"
#include "platform/loop/Log.h"
#include "platform/loop/Task.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Text.h"

using namespace Platform;
using namespace BundleTest;
namespace fs = std::filesystem;

namespace {

// Stands in for a UI image: it only keeps the sprite its settings name.
struct TestImage : CloneableComponent<TestImage> {
    // Stays empty when the reference in the settings cannot be resolved, which the missing
    // dependency test relies on.
    SpritePtr sprite;
};

// Runs before each test, but the static flag lets the registration happen once per process. The
// type has to be known before a template naming TestImage is loaded, because an unknown component
// type fails the whole template.
void RegisterTestImage() {
    static bool done = false;
    if (done) return;
    done = true;
    ComponentRegistry::Register<TestImage>("TestImage", [](TestImage& image, const ComponentSettings& s) {
        // The static cast checks nothing at run time, so this relies on ResolveAsset returning
        // either a Sprite or null for this request; null passes through as an empty sprite.
        image.sprite = std::static_pointer_cast<const Sprite>(s.ResolveAsset("sprite", "sprite"));
    });
}

// The reference names another bundle, so what the image gets depends on whether shared is loaded
// at the time this template loads. The asset is the one SharedBundle packs as icons/star.png,
// named without its extension.
const char* kPageTemplate = R"({"objects": [{"name": "Page", "components": [
    {"type": "TestImage", "sprite": {"asset": {"bundle": "shared", "name": "icons/star"}}}]}]})";

// gtest makes a new instance for each test, so the folder and the log capture belong to one test
// and exact message counts are possible.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestImage();
        // The running test's name goes into the folder's name, which keeps the files of different
        // tests apart.
        dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // Returns the path as a string, the form LoadFromFile takes, so a write can be nested directly
    // in a load.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteFile(dir / name, bytes);
        return (dir / name).string();
    }
    // The name serves as both the file name and the bundle's own name, which is why
    // FindLoaded("shared") and a template's "bundle": "shared" find what was written here. The
    // extra entries go into the index as given, so one can name a file that is not packed or give
    // a packed file a second kind.
    std::string WriteBundle(const std::string& name, std::vector<BundleSourceFile> files,
                            const std::vector<BundleEntry>& extra = {}) {
        return Write(name, BuildBundleArchive(name, std::move(files), extra));
    }
    std::string SharedBundle() {
        return WriteBundle("shared", {{"icons/star.png", Png(4, 2, 0xff0000ff)}, {"readme.txt", Bytes("hello")}});
    }
    fs::path dir;
    LogCapture log;
};

}  // namespace

// Packs seven extensions into one archive to show that the extension decides the kind and is
// dropped from the asset's name, while the folder part stays: icons/star.png is asked for as
// icons/star.
TEST_F(BundleTest, EveryKindLoadsByItsNameWithoutExtension) {
    const auto path = WriteBundle("all", {{"notes.txt", Bytes("some text")},
                                          {"icons/star.png", Png(3, 2, 0x11223344)},
                                          {"theme.wav", ToneWav(800)},
                                          {"tone.ogg", ReadFile(std::string(QUON_TEST_DIR) + "/tone.ogg")},
                                          {"hero.skel", Bytes("\x01\x02skeleton")},
                                          {"blob.bin", Bytes("raw")},
                                          {"box.template", Bytes(R"({"objects": [{"name": "Box"}]})")}});
    BundlePtr bundle = BundleSystem::Current().LoadFromFile(path);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->Name(), "all");
    EXPECT_EQ(bundle->LoadText("notes")->text, "some text");

    SpritePtr sprite = bundle->LoadSprite("icons/star");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->rect, (SpriteRect{0, 0, 3, 2}));
    // The far corner of the 3 by 2 image: coordinates start at zero, so x ends at 2 and y at 1.
    EXPECT_EQ(sprite->texture->PixelRGBA(2, 1), 0x11223344u);
    EXPECT_EQ(bundle->LoadTexture("icons/star"), sprite->texture) << "the sprite's texture is the texture asset";

    EXPECT_EQ(bundle->LoadAudioClip("theme")->Frames(), 800u);
    EXPECT_EQ(bundle->LoadAudioClip("theme")->name, "theme");
    EXPECT_EQ(bundle->LoadAudioClip("tone")->channels, 2);
    // Two escaped bytes and the eight letters of "skeleton" make 10. The second escape ends before
    // the s because s is not a hexadecimal digit.
    EXPECT_EQ(bundle->LoadSkeletonData("hero")->bytes.size(), 10u);
    EXPECT_EQ(bundle->LoadData("blob")->bytes, Bytes("raw"));
    Handle<SceneObject> box = bundle->LoadTemplate("box");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->Name(), "Box");
    EXPECT_FALSE(box->IsActive()) << "templates are sources of clones, not live objects";
    EXPECT_EQ(bundle->LoadTemplate("box"), box) << "assets are loaded once";

    // Wrong kind, missing name: nothing.
    EXPECT_FALSE(bundle->LoadAudioClip("notes"));
    // LoadAsset returns a variant whose alternative follows the asset's kind, so a missing name is
    // recognised by IsEmptyAsset and not by a null pointer of some type.
    EXPECT_TRUE(IsEmptyAsset(bundle->LoadAsset("nothing")));
    EXPECT_TRUE(std::holds_alternative<TextAssetPtr>(bundle->LoadAsset("notes")));

    // Unload takes effect although the bundle pointer is still held: the object stays callable but
    // answers with nothing, and box turns false because the handle does not keep the template
    // alive.
    bundle->Unload();
    EXPECT_FALSE(box) << "unloading destroys the templates";
    EXPECT_FALSE(bundle->LoadText("notes"));
}

// Each kind of bad file must come back as an empty pointer. A good archive is loaded last to show
// that the failures before it do not disturb a later load.
TEST_F(BundleTest, DamagedTruncatedOrForeignFilesAreFailedLoads) {
    const auto good = BuildBundleArchive("b", {{"a.txt", Bytes("x")}});
    // Keeping the first half drops the end record, which a zip has at its end and which a reader
    // needs to find the entries.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    // A zip made of nothing but its 22-byte end record, 4 bytes of signature and 18 zero bytes. It
    // is a well-formed archive without entries, so it has no bundle index either.
    std::vector<uint8_t> emptyZip = Bytes(std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    std::vector<uint8_t> flipped = good;
    // Inverts bytes 40 to 59; the size check keeps the loop inside an archive shorter than that.
    for (size_t i = 40; i < 60 && i < flipped.size(); ++i) flipped[i] ^= 0xff;
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"empty", {}}, {"text", Bytes("just some text, not a zip")}, {"truncated", truncated}, {"flipped", flipped}, {"foreign zip", emptyZip}};
    for (const auto& [name, bytes] : files)
        EXPECT_FALSE(BundleSystem::Current().LoadFromFile(Write(name, bytes))) << name;
    EXPECT_FALSE(BundleSystem::Current().LoadFromFile((dir / "missing").string()));
    EXPECT_FALSE(BundleSystem::Current().LoadFromFile(dir.string())) << "a folder";
    ASSERT_TRUE(BundleSystem::Current().LoadFromFile(Write("good", good)));
    EXPECT_EQ(BundleSystem::Current().LoadsInFlight(), 0u);
}

TEST_F(BundleTest, EmptyImageDataChunksAreSkippedAndEveryImageFailureHasAReason) {
    // An empty IDAT right after the header (33 bytes in): valid, and the decoder must never see it.
    auto withEmptyChunk = Png(2, 2, 0x10203040);
    // A chunk is a length, a type, its data and a checksum, so one without data still takes 12
    // bytes.
    const std::vector<uint8_t> emptyIdat{0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xaf, 0x06, 0x1e};
    // The signature takes 8 bytes and the header chunk 25 (length 4, type 4, data 13, checksum 4),
    // so offset 33 is the boundary where another chunk may go.
    withEmptyChunk.insert(withEmptyChunk.begin() + 33, emptyIdat.begin(), emptyIdat.end());
    auto onlyEmpty = Png(1, 1, 0);
    // The last 12 bytes are the closing chunk, which has no data. Erasing from 33 up to it leaves
    // just the header and the end, and the empty chunk inserted next is then the sole image data.
    onlyEmpty.erase(onlyEmpty.begin() + 33, onlyEmpty.end() - 12);  // no data at all
    onlyEmpty.insert(onlyEmpty.begin() + 33, emptyIdat.begin(), emptyIdat.end());
    const auto path = WriteBundle("images", {{"empty_chunk.png", withEmptyChunk}, {"no_data.png", onlyEmpty},
                                             {"empty.png", {}}, {"garbage.png", Bytes("\x89PNG\r\n\x1a\n")}});
    // The archive itself is intact, so the bundle opens; a damaged image shows only when that
    // asset is asked for.
    BundlePtr bundle = BundleSystem::Current().LoadFromFile(path);
    ASSERT_TRUE(bundle);
    SpritePtr sprite = bundle->LoadSprite("empty_chunk");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->texture->PixelRGBA(1, 1), 0x10203040u);
    for (const char* name : {"no_data", "empty", "garbage"}) EXPECT_FALSE(bundle->LoadSprite(name)) << name;
    int reasons = 0;
    for (auto& m : log.Messages(LogLevel::Warning)) {
        // Empty brackets would mean a refusal was logged without its reason.
        EXPECT_EQ(m.find("()"), std::string::npos) << m;
        // The comparison yields 0 or 1, so this counts the messages that match, one for each of
        // the three failed sprites.
        reasons += m.find("damaged image (") != std::string::npos;
    }
    EXPECT_EQ(reasons, 3);
}

// A chunk length past the end of the file is refused before decoding: the decoder reserved the
// claimed length first, a gigabyte for a file of a few hundred bytes; an image side above 4,096
// pixels is refused before its pixels are allocated; a header claiming more pixels than its
// bytes can describe is refused before they are made and filled; a JPEG Huffman table of more
// codes than a table holds is refused before the decoder lays it out (all found by fuzzing).
TEST_F(BundleTest, ImagesClaimingMoreThanTheirFileHoldsAreRefusedBeforeDecoding) {
    auto image = Png(2, 2, 0x10203040);
    // PNG lengths are big-endian, so this chunk claims 0x3fffffff bytes, one short of 1 GiB.
    const std::vector<uint8_t> hugeChunk{0x3f, 0xff, 0xff, 0xff, 'I', 'D', 'A', 'T', 0, 0, 0, 0};
    image.insert(image.begin() + 33, hugeChunk.begin(), hugeChunk.end());
    // 17 bytes the decoder reads as a headerless image of 17,476 x 17,476 pixels.
    const std::vector<uint8_t> claimsGigabytes{1, 0, 3, 0, 'D', 'D', 'D', 'f', 'i', 'l', 'e', 'D', 'D', 'D', 'D', 'D', 0x0f};
    // A TGA header (uncompressed, 8 bits a pixel) of 4,000 x 4,000 pixels and 100 bytes of them;
    // the same header over all its pixels loads.
    const auto tga = [](uint16_t side, size_t pixelBytes) {
        // Width and height are stored low byte first: 4,000 is 0x0fa0 and becomes 0xa0, 0x0f. The
        // header is 18 bytes, so tga(4000, 100) is a file of 118 bytes that claims 16,000,000
        // pixels, while tga(300, 300 * 300) has one byte for each of its 90,000.
        const uint8_t header[] = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(side), uint8_t(side >> 8),
                                  uint8_t(side), uint8_t(side >> 8), 8, 0};
        // Made at its full size at once: growing it past the header trips a false bounds warning of GCC 12.
        std::vector<uint8_t> file(sizeof header + pixelBytes, 0x80);
        std::copy(std::begin(header), std::end(header), file.begin());
        return file;
    };
    // A JPEG's first Huffman table made to count 512 codes, where the decoder has room for 256.
    auto tooManyCodes = Jpeg(16, 16, 0x336699ff);
    // The marker that opens a Huffman table segment in a JPEG.
    const std::vector<uint8_t> dht{0xff, 0xc4};
    const auto table = std::search(tooManyCodes.begin(), tooManyCodes.end(), dht.begin(), dht.end());
    // Without a match table would be end(), and the fill below would write outside the buffer.
    ASSERT_NE(table, tooManyCodes.end());
    // The marker, the segment length and the table's class and number take 2 + 2 + 1 bytes, so the
    // 16 code counts, one per code length, are at 5 to 20. Setting each to 0x20 claims 16 * 32 =
    // 512 codes.
    std::fill(table + 5, table + 21, 0x20);
    // whole.tga and photo.jpg are the intact counterparts of short.tga and codes.jpg, so those
    // refusals cannot come from the format as such.
    const auto path = WriteBundle("images", {{"huge_chunk.png", image}, {"huge.tga", claimsGigabytes},
                                             {"short.tga", tga(4000, 100)}, {"whole.tga", tga(300, 300 * 300)},
                                             {"codes.jpg", tooManyCodes}, {"photo.jpg", Jpeg(16, 16, 0x336699ff)}});
    BundlePtr bundle = BundleSystem::Current().LoadFromFile(path);
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(bundle->LoadSprite("huge_chunk"));
    EXPECT_FALSE(bundle->LoadSprite("huge"));
    EXPECT_FALSE(bundle->LoadSprite("short"));
    EXPECT_FALSE(bundle->LoadSprite("codes"));
    const SpritePtr whole = bundle->LoadSprite("whole");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->texture->width, 300);
    const SpritePtr photo = bundle->LoadSprite("photo");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->texture->width, 16);
    // Each refusal is told by its message, so an image that failed for some other reason would not
    // pass for the check meant here.
    int chunkRefusals = 0, pixelRefusals = 0, tableRefusals = 0;
    for (auto& m : log.Messages(LogLevel::Warning)) {
        chunkRefusals += m.find("damaged image (a PNG chunk runs past the end of the file)") != std::string::npos;
        pixelRefusals += m.find("damaged image (its header claims more pixels than the file holds)") != std::string::npos;
        tableRefusals += m.find("damaged image (a JPEG Huffman table holds more than 256 codes)") != std::string::npos;
    }
    EXPECT_EQ(chunkRefusals, 1);
    EXPECT_EQ(pixelRefusals, 2) << "huge.tga and short.tga";
    EXPECT_EQ(tableRefusals, 1);
}

// Appends part the given number of times; a count of zero or less gives an empty string. Equal
// counts of opening and closing parts keep the deep template's brackets balanced.
std::string Repeat(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

// Opening a bundle does not judge its assets, so damage surfaces at the Load call of the damaged
// one and the others stay usable. Several files share the name "bad"; the kind asked for picks
// between them.
TEST_F(BundleTest, DamagedAssetFailsOnlyItsOwnLoad) {
    auto wav = ToneWav(100);
    // The header still claims the full length, so the data ends 20 bytes before it should.
    wav.resize(wav.size() - 20);
    const auto path = WriteBundle("mixed",
                                  {{"good.txt", Bytes("fine")},
                                   {"bad.png", Bytes("\x89PNG not really")},
                                   {"bad.wav", wav},
                                   {"bad.ogg", Bytes("OggS but nothing else")},
                                   {"bad.template", Bytes("{ not json")},
                                   {"unknown.template", Bytes(R"({"objects": [{"name": "X", "components": [{"type": "NoSuchType"}]}]})")},
                                   // forged past the packer: 50,000 levels of children
                                   {"deep.template", Bytes(R"({"objects":[)" + Repeat(R"({"children":[)", 50000) +
                                                         Repeat("]}", 50000) + "]}")}},
                                  {{"ghost", AssetKind::Text, "ghost.txt"}});
    BundlePtr bundle = BundleSystem::Current().LoadFromFile(path);
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(bundle->LoadSprite("bad"));
    EXPECT_FALSE(bundle->LoadAudioClip("bad"));
    EXPECT_FALSE(bundle->LoadTemplate("bad"));
    EXPECT_FALSE(bundle->LoadTemplate("unknown"));
    EXPECT_FALSE(bundle->LoadTemplate("deep"));
    // Looks for this one message among the warnings of the other failures. It proves that the load
    // stopped at the depth limit and not because the text was bad JSON.
    EXPECT_TRUE(std::ranges::any_of(log.Messages(LogLevel::Warning), [](const std::string& m) {
        return m.find("cannot load asset deep: damaged template (scene data nests objects deeper than 256 levels)") !=
               std::string::npos;
    }));
    // Contains answers from the index, so it is true even where the load then fails.
    EXPECT_TRUE(bundle->Contains("ghost"));
    EXPECT_FALSE(bundle->LoadText("ghost")) << "an index entry without its file";
    EXPECT_EQ(bundle->LoadText("good")->text, "fine");
    EXPECT_GE(log.Messages(LogLevel::Warning).size(), 5u);
}

TEST_F(BundleTest, FontsLoadAsAssetsAndTextsNameThemInTemplates) {
    std::ifstream in(Font::DefaultFontFile(), std::ios::binary);
    ASSERT_TRUE(in) << "fonts-wqy-microhei is installed";
    // The extra brackets round the first argument keep the line from being parsed as a function
    // declaration.
    const std::vector<uint8_t> font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto path = WriteBundle(
        "fonts", {{"ui/main.ttc", font},
                  {"ui/broken.ttf", Bytes("OTTO but nothing else")},
                  {"label.template", Bytes(R"({"objects": [{"name": "Label", "components": [
                      {"type": "Text", "text": "中文", "font": {"asset": {"name": "ui/main"}}}]}]})")}});
    BundlePtr bundle = BundleSystem::Current().LoadFromFile(path);
    ASSERT_TRUE(bundle);
    FontPtr main = bundle->LoadFont("ui/main");
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->HasGlyph(U'中'));
    EXPECT_EQ(bundle->LoadFont("ui/main"), main) << "loaded once";
    // The label's font reference gives a name but no bundle, so it is looked up in the bundle that
    // holds the template. The text must end up with the very font object loaded above.
    Handle<SceneObject> label = bundle->LoadTemplate("label");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->FindComponent<Text>()->GetFont(), main);

    // Dropping earlier messages lets the size check below count the broken font's warnings alone.
    log.Clear();
    EXPECT_FALSE(bundle->LoadFont("ui/broken"));
    const auto warnings = log.Messages(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // What follows the bracket is left open.
    EXPECT_EQ(warnings[0].rfind("bundle fonts: cannot load asset ui/broken: not a font FreeType can read (", 0), 0u)
        << warnings[0];
}

TEST_F(BundleTest, CorruptedEntryDataFailsItsCrcCheck) {
    // Vorbis files are stored as they are, so the damage lands in known bytes; the data entry
    // reads the same file without decoding it.
    const std::string body(4000, 'a');
    auto archive = BuildBundleArchive("crc", {{"big.ogg", Bytes(body)}, {"small.txt", Bytes("ok")}},
                                      {{"raw", AssetKind::Data, "big.ogg"}});
    // A run of 100 equal letters is enough to find where the stored body begins.
    auto at = std::search(archive.begin(), archive.end(), body.begin(), body.begin() + 100);
    ASSERT_NE(at, archive.end());
    // Offset 200 is well inside the 4,000 bytes, so headers and index stay intact and the bundle
    // still opens. The length is unchanged too, which leaves the checksum to notice the changed
    // letter.
    at[200] = 'b';
    BundlePtr bundle = BundleSystem::Current().LoadFromFile(Write("crc", archive));
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(bundle->LoadData("raw"));
    EXPECT_EQ(bundle->LoadText("small")->text, "ok");
}

TEST_F(BundleTest, AnEntryClaimingMoreBytesThanItsArchiveHoldsIsRefusedBeforeItsRead) {
    auto archive = BuildBundleArchive("claims", {{"big.txt", Bytes("tiny")}, {"small.txt", Bytes("ok")}}, {},
                                      BundleCompression::Stored);
    // The central directory's record of big.txt: 1 MiB compressed, to 1 GiB - 1 (within the
    // inflate ratio) in a file of a few hundred bytes.
    const std::string record = "PK\x01\x02";
    // Visits each central directory record. The increment moves past the signature just found,
    // also after a continue; without it the search would return the same place for ever.
    for (auto at = archive.begin(); (at = std::search(at, archive.end(), record.begin(), record.end())) != archive.end(); ++at) {
        const size_t offset = size_t(at - archive.begin());
        // In such a record the name's length is a 16-bit little-endian number at offset 28 and the
        // name starts at 46. For big.txt the two bytes are 7 and 0, giving 7.
        const size_t nameLength = archive[offset + 28] | archive[offset + 29] << 8;
        if (std::string(archive.begin() + offset + 46, archive.begin() + offset + 46 + nameLength) != "big.txt") continue;
        // Zip fields are stored low byte first: 1u << 20 is written as 00 00 10 00.
        const auto put32 = [&](size_t field, uint32_t value) {
            for (int i = 0; i < 4; ++i) archive[offset + field + i] = uint8_t(value >> (8 * i));
        };
        // Offset 20 holds the compressed size and 24 the uncompressed one.
        put32(20, 1u << 20);
        put32(24, (1u << 30) - 1);
    }
    // The false sizes do not stop the bundle from opening; the refusal comes when the entry is to
    // be read, and small.txt is still readable afterwards.
    BundlePtr bundle = BundleSystem::Current().LoadFromFile(Write("claims", archive));
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(bundle->LoadText("big"));
    const auto warnings = log.Messages(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("implausible size of entry big.txt"), std::string::npos) << warnings[0];
    EXPECT_EQ(bundle->LoadText("small")->text, "ok");
}

TEST_F(BundleTest, ASecondLoadOfALoadedFileIsRefusedUntilUnloaded) {
    const auto path = SharedBundle();
    BundlePtr first = BundleSystem::Current().LoadFromFile(path);
    ASSERT_TRUE(first);
    EXPECT_FALSE(BundleSystem::Current().LoadFromFile(path));
    EXPECT_FALSE(BundleSystem::Current().LoadFromFile(dir.string() + "/./shared")) << "the same file by another path";
    auto op = BundleSystem::Current().LoadFromFileAsync(path);
    // A refused background load comes back already done with an empty result, so a caller that
    // waits for it is not left hanging.
    EXPECT_TRUE(op->IsDone());
    EXPECT_FALSE(op->Result());
    // Three loads were refused, but the message carries a path and one of them spelled it
    // differently, so two match this text.
    EXPECT_EQ(log.Count(LogLevel::Error, "bundle file " + path + " is already loaded; a second load is refused"), 2u);

    // Unload frees the file although first still points to the bundle.
    first->Unload();
    BundlePtr again = BundleSystem::Current().LoadFromFile(path);
    EXPECT_TRUE(again);
    again.reset();  // dropping the last handle unloads too
    EXPECT_TRUE(BundleSystem::Current().LoadFromFile(path));
}

TEST_F(BundleTest, BackgroundLoadCompletesOnTheMainThreadAndResumesAWaitingTask) {
    const auto path = SharedBundle();
    auto op = BundleSystem::Current().LoadFromFileAsync(path);
    // Completion is delivered on the main thread, so the operation is not done here however
    // quickly the file was read.
    EXPECT_FALSE(op->IsDone());
    EXPECT_TRUE(BundleSystem::Current().IsFileTaken(path)) << "taken from the start of the load";
    EXPECT_FALSE(BundleSystem::Current().LoadFromFile(path));

    BundlePtr seen;
    int resumedFrame = 0;
    auto object = SceneObject::Create("Loader");
    // A task is started on a component, so an empty one is enough to carry it.
    struct Holder : Component {};
    auto* holder = object->AddComponent<Holder>();
    // The values are passed as parameters and not captured: a coroutine copies its parameters into
    // its own frame, while captures would live in this temporary lambda, which is gone before the
    // task resumes. out and frame refer to the locals above, which have to outlive the task.
    holder->StartTask([](BundleLoadOperationPtr op, BundlePtr& out, int& frame) -> Task {
        co_await op;
        out = op->Result();
        frame = Time::FrameCount();
    }(op, seen, resumedFrame));
    // The limit of 200 rounds turns a load that never completes into a failed assertion instead of
    // a hang. The sleep gives the background work real time, which stepping by a simulated 0.02 s
    // does not.
    for (int i = 0; i < 200 && !seen; ++i) {
        Engine::Current().Step(0.02f);
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen, op->Result());
    EXPECT_EQ(BundleSystem::Current().FindLoaded("shared"), seen);
    EXPECT_TRUE(seen->LoadSprite("icons/star"));
    // The variable starts at 0, so a value of 1 or more was written by the task after its
    // co_await.
    EXPECT_GE(resumedFrame, 1);
}

TEST_F(BundleTest, WaitForCompletionBlocksAndFailedBackgroundLoadsFreeTheFile) {
    const auto path = SharedBundle();
    auto op = BundleSystem::Current().LoadFromFileAsync(path);
    // No engine step runs in this test; the wait alone has to bring the load to its end.
    op->WaitForCompletion();
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(op->Result());

    const auto bad = Write("bad", Bytes("not a bundle"));
    auto failed = BundleSystem::Current().LoadFromFileAsync(bad);
    failed->WaitForCompletion();
    EXPECT_FALSE(failed->Result());
    // The path is taken when a load starts. A failure has to give it back, or a repaired file
    // could not be loaded from the same path.
    EXPECT_FALSE(BundleSystem::Current().IsFileTaken(bad));
}

TEST_F(BundleTest, AnAbandonedBackgroundLoadIsJoinedAndReleased) {
    const auto path = SharedBundle();
    {
        auto op = BundleSystem::Current().LoadFromFileAsync(path);
        // Nobody keeps the operation: its bundle goes as soon as it is done.
    }
    // The operation is out of reach here, so progress is read from the system's own count, again
    // with a limit on the rounds.
    for (int i = 0; i < 200 && BundleSystem::Current().LoadsInFlight() > 0; ++i) {
        Engine::Current().Step(0.02f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(BundleSystem::Current().LoadsInFlight(), 0u);
    EXPECT_FALSE(BundleSystem::Current().IsFileTaken(path));
    // Loads still running at an engine reset are joined there.
    for (int i = 0; i < 5; ++i) BundleSystem::Current().LoadFromFileAsync(WriteBundle("b" + std::to_string(i), {}));
    // No step runs between starting the five loads and the reset, so the main thread has completed
    // none of them when it comes.
    Engine::Reset();
    EXPECT_FALSE(Engine::Current().FindService<BundleSystem>());
}

TEST_F(BundleTest, TemplateSpriteComesFromALoadedDependency) {
    // The dependency is loaded first and kept in a variable: the reference is resolved while the
    // template loads, and dropping the last handle would unload shared.
    BundlePtr shared = BundleSystem::Current().LoadFromFile(SharedBundle());
    BundlePtr page = BundleSystem::Current().LoadFromFile(WriteBundle("page", {{"main.template", Bytes(kPageTemplate)}}));
    ASSERT_TRUE(shared && page);
    Handle<SceneObject> tpl = page->LoadTemplate("main");
    ASSERT_TRUE(tpl);
    auto* image = tpl->FindComponent<TestImage>();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->sprite, shared->LoadSprite("icons/star"));

    auto clone = SceneObject::Clone(tpl);
    // The template is inactive, but its clone is live and points to the same sprite.
    EXPECT_TRUE(clone->IsActive());
    EXPECT_EQ(clone->FindComponent<TestImage>()->sprite, image->sprite);
}

// A missing dependency costs the template its sprite and nothing more: the load succeeds and a
// warning names the absent bundle.
TEST_F(BundleTest, TemplateWithoutItsDependencyLoadsWithAMissingSprite) {
    BundlePtr page = BundleSystem::Current().LoadFromFile(WriteBundle("page", {{"main.template", Bytes(kPageTemplate)}}));
    Handle<SceneObject> tpl = page->LoadTemplate("main");
    ASSERT_TRUE(tpl);
    EXPECT_FALSE(tpl->FindComponent<TestImage>()->sprite);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "bundle page: referenced bundle shared is not loaded"));
}

TEST_F(BundleTest, ManifestAnswersCompleteListsAndRejectsDamage) {
    BundleManifest manifest;
    manifest.Add("a", {"b", "c"});
    manifest.Add("b", {"c"});
    std::string error;
    auto parsed = BundleManifest::Parse(manifest.ToJson(), error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->GetAllDependencies("a"), (std::vector<std::string>{"b", "c"}));
    // An unknown bundle gives an empty list, not an error. In the next check c is absent because
    // it was never added itself and appears only as a dependency.
    EXPECT_TRUE(parsed->GetAllDependencies("zzz").empty());
    EXPECT_EQ(parsed->GetAllAssetBundles(), (std::vector<std::string>{"a", "b"}));
    // Valid JSON of the wrong shape here, and text that is no JSON below; both must give an empty
    // result.
    EXPECT_FALSE(BundleManifest::Parse("{\"bundles\": 3}", error));
    EXPECT_FALSE(BundleManifest::Parse("nope", error));
}

TEST_F(BundleTest, BuiltinTextsLoadByPathWithoutExtensionInsideTheirFolder) {
    WriteFile(dir / "res/config/start.json", Bytes("{\"a\":1}"));
    // This file exists beside the root folder, so the refusals of ../secret and of its absolute
    // path come from leaving the folder and not from a missing file.
    WriteFile(dir / "secret.txt", Bytes("outside"));
    BuiltinResources::SetRoot((dir / "res").string());
    auto text = BuiltinResources::LoadText("config/start");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "{\"a\":1}");
    EXPECT_FALSE(BuiltinResources::LoadText("config/none"));
    EXPECT_FALSE(BuiltinResources::LoadText("../secret"));
    EXPECT_FALSE(BuiltinResources::LoadText((dir / "secret").string()));
    Engine::Reset();
    EXPECT_FALSE(BuiltinResources::LoadText("config/start")) << "the folder is set for one run";
}
