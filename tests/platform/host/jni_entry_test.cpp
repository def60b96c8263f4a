// The phone's way in: Java code in the VM loads the host library with System.loadLibrary, the
// VM calls its JNI_OnLoad, and a host call into classes only the app's class loader holds, with
// the message they post back, goes through.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/EmbeddedJvm.h"

namespace {

TEST(JniEntryTest, TheLoadedLibraryCallsTheAppsClassesAndHearsBack) {
    JavaVM* vm = Platform::EmbeddedJvm::Start(
        {QUON_ENTRY_CLASSES, {"-Xmx64m", "-XX:+UseSerialGC", "-Djava.library.path=" QUON_ENTRY_LIBRARY_DIR}});
    ASSERT_NE(vm, nullptr);
    JNIEnv* env = nullptr;
    ASSERT_EQ(vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6), JNI_OK);
    jclass loader = env->FindClass("quon/entrytest/LoadHost");
    ASSERT_NE(loader, nullptr);
    jmethodID run = env->GetStaticMethodID(loader, "run", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    ASSERT_NE(run, nullptr);
    jstring appClasses = env->NewStringUTF(QUON_APP_CLASSES);
    jstring library = env->NewStringUTF(QUON_ENTRY_LIBRARY);
    auto answer = static_cast<jstring>(env->CallStaticObjectMethod(loader, run, appClasses, library));
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        FAIL() << "the Java side threw";
    }
    const char* text = env->GetStringUTFChars(answer, nullptr);
    EXPECT_STREQ(text, "echo:hi|back:hi");
    env->ReleaseStringUTFChars(answer, text);
}

}  // namespace
