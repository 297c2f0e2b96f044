// The JNI utility against a real embedded Java VM: calls with their exact signatures and
// arguments, failed lookups and thrown exceptions leave nothing pending, threads get attached,
// and without a VM every call is an undelivered no-op.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "glimmora/jni.h"
#include "glimmora/log.h"
#include "jvm/jvm_host.h"
#include "services/jni_attach.h"
#include "test_engine_fixture.h"

namespace {

constexpr const char* kProbe = "org/glimmora/probe/BridgeProbe";

// One VM per process (a VM cannot be created twice); null when none can start here.
JavaVM* probeVM() {
  static JavaVM* vm = [] {
    std::string error;
    if (!gm::startJavaHost(GLIMMORA_PROBE_CLASS_DIR, kProbe, &error)) {
      ADD_FAILURE() << "no Java VM for the test: " << error;
      return static_cast<JavaVM*>(nullptr);
    }
    return gm::jni::getJavaVM();
  }();
  return vm;
}

class JniTest : public gmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    vm = probeVM();
    // The test that found no VM has failed already, so a skip would not stop its body, which
    // would then run on a null VM: stop it with a fatal failure instead.
    if (vm == nullptr && HasFailure()) FAIL() << "no Java VM";
    if (vm == nullptr) GTEST_SKIP() << "no Java VM";
    gm::jni::setJavaVM(vm);
    env = gm::jni::getEnv();
    ASSERT_NE(env, nullptr);
    jclass cls = env->FindClass(kProbe);
    ASSERT_NE(cls, nullptr);
    probe = static_cast<jclass>(env->NewGlobalRef(cls));
    env->DeleteLocalRef(cls);
    setCalls(0);
  }
  void TearDown() override {
    if (probe != nullptr) env->DeleteGlobalRef(probe);
    gm::jni::setJavaVM(vm);
    EngineTest::TearDown();
  }

  int calls() { return env->GetStaticIntField(probe, env->GetStaticFieldID(probe, "calls", "I")); }
  void setCalls(int n) { env->SetStaticIntField(probe, env->GetStaticFieldID(probe, "calls", "I"), n); }
  std::string last() {
    auto s = static_cast<jstring>(
        env->GetStaticObjectField(probe, env->GetStaticFieldID(probe, "last", "Ljava/lang/String;")));
    const char* chars = env->GetStringUTFChars(s, nullptr);
    std::string out(chars);
    env->ReleaseStringUTFChars(s, chars);
    env->DeleteLocalRef(s);
    return out;
  }
  std::string lastBridge() {
    auto events = trace.named("bridge");
    return events.empty() ? "" : events.back().body;
  }

  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  jclass probe = nullptr;
};

using gm::jni::Arg;

TEST_F(JniTest, CallsReachTheMethodWithTheirSignatureAndArguments) {
  struct Case {
    const char* method;
    const char* signature;
    std::initializer_list<Arg> args;
    const char* seen;   // what the probe recorded
    const char* traced; // the args array in the trace
  };
  const Case cases[] = {
      {"ping", "()V", {}, "ping", "[]"},
      {"takeInt", "(I)V", {Arg::integer(1)}, "int 1", "[1]"},
      {"takeInt", "(I)V", {Arg::integer(-2147483647 - 1)}, "int -2147483648", "[-2147483648]"},
      {"takeText", "(Ljava/lang/String;)V", {Arg::string("Glimmora_tool_7_Complete")},
       "text Glimmora_tool_7_Complete", "[\"Glimmora_tool_7_Complete\"]"},
      {"takeText", "(Ljava/lang/String;)V", {Arg::string("")}, "text ", "[\"\"]"},
      {"takeText", "(Ljava/lang/String;)V", {Arg::string("caf\xc3\xa9 \"q\"")}, "text caf\xc3\xa9 \"q\"",
       "[\"caf\xc3\xa9 \\\"q\\\"\"]"},
      {"takeBoth", "(ILjava/lang/String;)V", {Arg::integer(1), Arg::string("x")}, "both 1 x", "[1,\"x\"]"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.seen);
    EXPECT_TRUE(gm::jni::callStaticVoidMethod(kProbe, c.method, c.signature, c.args));
    EXPECT_EQ(calls(), ++n);
    EXPECT_EQ(last(), c.seen);
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(lastBridge(), std::string("\"method\":\"") + c.method + "\",\"signature\":\"" + c.signature +
                                "\",\"args\":" + c.traced + ",\"delivered\":true");
  }
}

TEST_F(JniTest, FailedLookupsCallNothingLeaveNoExceptionAndTheNextCallWorks) {
  struct Case {
    const char* classPath;
    const char* method;
    const char* signature;
  };
  const Case cases[] = {
      {"org/glimmora/probe/NoSuchClass", "ping", "()V"},
      {"org.glimmora.probe.BridgeProbe", "ping", "()V"},  // dots are not a class path
      {"", "ping", "()V"},
      {kProbe, "noSuchMethod", "()V"},
      {kProbe, "ping", "(I)V"},  // exists, but not with this signature
      {kProbe, "calls", "()V"},  // a field, not a method
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.classPath) + " " + c.method + c.signature);
    gm::jni::StaticMethodInfo info;
    EXPECT_FALSE(gm::jni::getStaticMethodInfo(info, c.classPath, c.method, c.signature));
    EXPECT_EQ(info.classID, nullptr);
    EXPECT_FALSE(env->ExceptionCheck());

    const bool ok = c.signature[1] == 'I' ? gm::jni::callStaticVoidMethod(c.classPath, c.method, c.signature, {Arg::integer(3)})
                                          : gm::jni::callStaticVoidMethod(c.classPath, c.method, c.signature);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(calls(), 0);
    EXPECT_NE(lastBridge().find("\"delivered\":false"), std::string::npos) << lastBridge();

    EXPECT_TRUE(gm::jni::callStaticVoidMethod(kProbe, "ping", "()V"));
    EXPECT_EQ(calls(), 1);
    setCalls(0);
  }
}

TEST_F(JniTest, LookupHandsBackALocalClassReference) {
  gm::jni::StaticMethodInfo info;
  ASSERT_TRUE(gm::jni::getStaticMethodInfo(info, kProbe, "takeInt", "(I)V"));
  EXPECT_EQ(info.env, env);
  EXPECT_EQ(env->GetObjectRefType(info.classID), JNILocalRefType);
  info.env->CallStaticVoidMethod(info.classID, info.methodID, 42);
  env->DeleteLocalRef(info.classID);
  EXPECT_EQ(last(), "int 42");
}

TEST_F(JniTest, AThrowingMethodIsClearedReportedOnceAndTheNextCallWorks) {
  const unsigned problemsBefore = gm::problemLineCount();
  EXPECT_FALSE(gm::jni::callStaticVoidMethod(kProbe, "boom", "()V"));
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(calls(), 1);
  EXPECT_EQ(gm::problemLineCount(), problemsBefore + 1);
  // The method was reached, so the call counts as delivered; the trace says it threw.
  EXPECT_NE(lastBridge().find("\"delivered\":true,\"threw\":true"), std::string::npos) << lastBridge();
  auto logs = trace.named("log");
  ASSERT_FALSE(logs.empty());
  EXPECT_TRUE(logs.back().has("java.lang.IllegalStateException")) << logs.back().body;

  EXPECT_TRUE(gm::jni::callStaticVoidMethod(kProbe, "ping", "()V"));
  EXPECT_EQ(calls(), 2);
}

// A local reference the utility kept (to a string it made, or to an exception it caught) would
// keep that object reachable: the probe holds it only weakly and checks it is collected.
TEST_F(JniTest, NoLocalReferenceOutlivesTheCall) {
  const jmethodID collected = env->GetStaticMethodID(probe, "heldCollected", "()Z");
  ASSERT_NE(collected, nullptr);
  struct Case {
    const char* method;
    const char* signature;
    bool withText;
    bool ok;
  };
  const Case cases[] = {
      {"holdText", "(Ljava/lang/String;)V", true, true},
      {"boomHeld", "()V", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const bool ok = c.withText ? gm::jni::callStaticVoidMethod(kProbe, c.method, c.signature,
                                                               {Arg::string("Glimmora_RodiRir_Enter")})
                               : gm::jni::callStaticVoidMethod(kProbe, c.method, c.signature);
    EXPECT_EQ(ok, c.ok);
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_TRUE(env->CallStaticBooleanMethod(probe, collected));
    EXPECT_FALSE(env->ExceptionCheck());
  }
  EXPECT_EQ(calls(), 2);
}

TEST_F(JniTest, ArgumentsThatDoNotFitTheSignatureAreRefusedBeforeJava) {
  struct Case {
    const char* signature;
    std::initializer_list<Arg> args;
  };
  const Case cases[] = {
      {"(I)V", {}},
      {"(I)V", {Arg::string("1")}},
      {"()V", {Arg::integer(1)}},
      {"(Ljava/lang/String;)V", {Arg::integer(1)}},
      {"(I)I", {Arg::integer(1)}},  // not a void method
      {"(J)V", {Arg::integer(1)}},  // a long is not an int
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    EXPECT_FALSE(gm::jni::callStaticVoidMethod(kProbe, "takeInt", c.signature, c.args));
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_NE(lastBridge().find("\"delivered\":false"), std::string::npos);
  }
  EXPECT_EQ(calls(), 0);
}

TEST_F(JniTest, AnotherThreadIsAttachedForItsCallsAndDetachedWhenItEnds) {
  const jmethodID count = env->GetStaticMethodID(probe, "threadCount", "()I");
  const jint before = env->CallStaticIntMethod(probe, count);
  bool detachedBefore = false, attachedAfter = false, called = false;
  std::thread t([&] {
    void* e = nullptr;
    detachedBefore = vm->GetEnv(&e, JNI_VERSION_1_6) == JNI_EDETACHED;
    // The trace sink belongs to the engine thread: this thread calls below the trace.
    called = gm::jni::getEnv() != nullptr;
    gm::jni::StaticMethodInfo info;
    called = called && gm::jni::getStaticMethodInfo(info, kProbe, "takeInt", "(I)V");
    if (called) {
      info.env->CallStaticVoidMethod(info.classID, info.methodID, 9);
      info.env->DeleteLocalRef(info.classID);
    }
    attachedAfter = vm->GetEnv(&e, JNI_VERSION_1_6) == JNI_OK;
  });
  t.join();
  EXPECT_TRUE(detachedBefore);
  EXPECT_TRUE(called);
  EXPECT_TRUE(attachedAfter);
  EXPECT_EQ(last(), "int 9");
  EXPECT_EQ(env->CallStaticIntMethod(probe, count), before);
}

// A class only one loader can reach, as the app's classes on a phone, where a thread attached
// from native code finds nothing by name: once remembered on the thread that can see it, calls
// from any thread reach it.
TEST_F(JniTest, AClassRememberedOnceIsReachedFromAnyThread) {
  constexpr const char* kHidden = "org/glimmora/hidden/HiddenProbe";
  jclass missing = env->FindClass(kHidden);
  ASSERT_EQ(missing, nullptr) << "the hidden class must not be on the class path";
  env->ExceptionClear();
  jmethodID load = env->GetStaticMethodID(probe, "loadHidden", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/Class;");
  ASSERT_NE(load, nullptr);
  jstring dir = env->NewStringUTF(GLIMMORA_HIDDEN_CLASS_DIR);
  jstring name = env->NewStringUTF("org.glimmora.hidden.HiddenProbe");
  auto hidden = static_cast<jclass>(env->CallStaticObjectMethod(probe, load, dir, name));
  ASSERT_FALSE(env->ExceptionCheck());
  ASSERT_NE(hidden, nullptr);
  env->DeleteLocalRef(dir);
  env->DeleteLocalRef(name);

  EXPECT_FALSE(gm::jni::callStaticVoidMethod(kHidden, "ping", "()V"));  // not by name
  ASSERT_TRUE(gm::jni::rememberClass(kHidden, hidden));
  bool fromThread = false;
  std::thread([&] { fromThread = gm::jni::callStaticVoidMethod(kHidden, "ping", "()V"); }).join();
  EXPECT_TRUE(fromThread);
  EXPECT_TRUE(gm::jni::callStaticVoidMethod(kHidden, "ping", "()V"));
  EXPECT_EQ(env->GetStaticIntField(hidden, env->GetStaticFieldID(hidden, "calls", "I")), 2);
  env->DeleteLocalRef(hidden);
  // Another VM (here: none, then this one again) forgets it.
  gm::jni::setJavaVM(nullptr);
  gm::jni::setJavaVM(vm);
  EXPECT_FALSE(gm::jni::callStaticVoidMethod(kHidden, "ping", "()V"));
}

// Strings reach Java whole whatever their bytes: characters outside the Basic Multilingual
// Plane as surrogate pairs, a NUL inside kept, and bytes that are not UTF-8 as U+FFFD (Java's
// modified UTF-8 would be misread or, under checked JNI, abort the app).
TEST_F(JniTest, TextArrivesAsTheSameCharactersWhateverItsBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> units;
  };
  const Case cases[] = {
      {"ascii", "Glimmora_tool_7_Complete", {}},
      {"accented", "\xc3\xa9t\xc3\xa9", {0xE9, 't', 0xE9}},
      {"beyond the plane", "\xf0\x9f\x98\x80!", {0xD83D, 0xDE00, '!'}},
      {"nul inside", std::string("a\0b", 3), {'a', 0, 'b'}},
      {"not utf-8", "\xff\xfe", {0xFFFD, 0xFFFD}},
      {"cut short", "x\xe2\x82", {'x', 0xFFFD, 0xFFFD}},
      {"overlong slash", "\xc0\xaf", {0xFFFD, 0xFFFD}},
      {"encoded surrogate", "\xed\xa0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
      {"empty", "", {}},
  };
  jmethodID unitsOf = env->GetStaticMethodID(probe, "lastTextUnits", "()[I");
  ASSERT_NE(unitsOf, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> want = c.units;
    if (want.empty()) want.assign(c.bytes.begin(), c.bytes.end());
    ASSERT_TRUE(gm::jni::callStaticVoidMethod(kProbe, "takeText", "(Ljava/lang/String;)V", {Arg::string(c.bytes)}));
    auto arr = static_cast<jintArray>(env->CallStaticObjectMethod(probe, unitsOf));
    ASSERT_NE(arr, nullptr);
    std::vector<int> got(static_cast<size_t>(env->GetArrayLength(arr)));
    if (!got.empty()) env->GetIntArrayRegion(arr, 0, static_cast<jsize>(got.size()), reinterpret_cast<jint*>(got.data()));
    env->DeleteLocalRef(arr);
    EXPECT_EQ(got, want);
  }
}

// Needs no JDK: the bridge without a VM (also where one runs elsewhere in this process).
class JniWithoutVmTest : public gmtest::EngineTest {
 protected:
  void TearDown() override {
    gm::jni::setJavaVM(saved);
    EngineTest::TearDown();
  }
  JavaVM* saved = gm::jni::getJavaVM();
};

TEST_F(JniWithoutVmTest, EveryCallIsAnUndeliveredNoOp) {
  gm::jni::setJavaVM(nullptr);
  EXPECT_EQ(gm::jni::getEnv(), nullptr);
  gm::jni::StaticMethodInfo info;
  EXPECT_FALSE(gm::jni::getStaticMethodInfo(info, kProbe, "ping", "()V"));
  EXPECT_EQ(info.env, nullptr);
  EXPECT_FALSE(gm::jni::callStaticVoidMethod(kProbe, "takeText", "(Ljava/lang/String;)V", {Arg::string("e")}));
  EXPECT_FALSE(gm::jni::callStaticVoidMethod(kProbe, "takeInt", "(I)V", {Arg::integer(1)}));
  auto events = trace.named("bridge");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].body,
            "\"method\":\"takeText\",\"signature\":\"(Ljava/lang/String;)V\",\"args\":[\"e\"],\"delivered\":false");
  EXPECT_EQ(events[1].body, "\"method\":\"takeInt\",\"signature\":\"(I)V\",\"args\":[1],\"delivered\":false");
}

// A VM of our own making, for what a real one cannot be made to show on demand: it keeps track
// of which global references were deleted, and the first time a class reference is turned into
// a local one it lets another thread drop the VM (deleting the remembered references) and
// waits a moment for that to finish. A lookup that used the reference after its lock let go of
// it is then caught using a deleted reference.
namespace fakevm {
struct Object {
  bool global = false;
  std::atomic<bool> deleted{false};
};
JNINativeInterface_ envFunctions;
JNIInvokeInterface_ vmFunctions;
JNIEnv_ env{&envFunctions};
JavaVM_ vm{&vmFunctions};
std::atomic<bool> raceOnNextLocal{false};
std::atomic<bool> usedAfterDeletion{false};
std::vector<std::unique_ptr<Object>> made;  // kept to the end, so that a reference stays testable
std::thread dropper;  // the thread that drops the VM, started by the racing lookup
std::mutex madeMutex;
Object* make(bool global) {
  auto o = std::make_unique<Object>();
  o->global = global;
  std::lock_guard<std::mutex> lock(madeMutex);
  made.push_back(std::move(o));
  return made.back().get();
}
jint JNICALL getEnv(JavaVM*, void** out, jint) {
  *out = &env;
  return JNI_OK;
}
jclass JNICALL findClass(JNIEnv*, const char*) { return reinterpret_cast<jclass>(make(false)); }
jobject JNICALL newGlobalRef(JNIEnv*, jobject o) { return o ? reinterpret_cast<jobject>(make(true)) : nullptr; }
void JNICALL deleteRef(JNIEnv*, jobject o) {
  if (o != nullptr) reinterpret_cast<Object*>(o)->deleted = true;
}
jobject JNICALL newLocalRef(JNIEnv*, jobject o) {
  auto* ref = reinterpret_cast<Object*>(o);
  if (ref != nullptr && raceOnNextLocal.exchange(false)) {
    struct Dropping {
      std::mutex m;
      std::condition_variable cv;
      bool done = false;
    };
    auto dropping = std::make_shared<Dropping>();  // the thread may outlive this call
    // It finishes once the lookup lets go of the cache; the test joins it then, so that it
    // never outlives the objects it deletes.
    dropper = std::thread([dropping] {
      gm::jni::setJavaVM(nullptr);
      std::lock_guard<std::mutex> lock(dropping->m);
      dropping->done = true;
      dropping->cv.notify_all();
    });
    {
      std::unique_lock<std::mutex> lock(dropping->m);
      dropping->cv.wait_for(lock, std::chrono::milliseconds(300), [&] { return dropping->done; });
    }
    if (ref->deleted) usedAfterDeletion = true;
  }
  if (ref == nullptr || ref->deleted) return nullptr;
  return reinterpret_cast<jobject>(make(false));
}
jboolean JNICALL exceptionCheck(JNIEnv*) { return JNI_FALSE; }
jmethodID JNICALL getStaticMethodID(JNIEnv*, jclass, const char*, const char*) {
  static int id;
  return reinterpret_cast<jmethodID>(&id);
}
void install() {
  std::memset(&envFunctions, 0, sizeof envFunctions);
  std::memset(&vmFunctions, 0, sizeof vmFunctions);
  vmFunctions.GetEnv = getEnv;
  envFunctions.FindClass = findClass;
  envFunctions.NewGlobalRef = newGlobalRef;
  envFunctions.DeleteGlobalRef = deleteRef;
  envFunctions.DeleteLocalRef = deleteRef;
  envFunctions.NewLocalRef = newLocalRef;
  envFunctions.ExceptionCheck = exceptionCheck;
  envFunctions.GetStaticMethodID = getStaticMethodID;
}
}  // namespace fakevm

// A lookup turns the remembered class into its local reference while it still holds the cache:
// a VM dropped (or the class remembered anew) on another thread meanwhile waits for it.
TEST(JniCache, ALookupNeverUsesAClassReferenceDroppedMeanwhile) {
  fakevm::install();
  for (bool remembered : {false, true}) {
    SCOPED_TRACE(remembered ? "class remembered by an earlier lookup" : "class resolved by this lookup");
    gm::jni::setJavaVM(&fakevm::vm);
    gm::jni::StaticMethodInfo info;
    if (remembered) {
      ASSERT_TRUE(gm::jni::getStaticMethodInfo(info, "org/example/Race", "go", "()V"));
      info.env->DeleteLocalRef(info.classID);
    }
    fakevm::usedAfterDeletion = false;
    fakevm::raceOnNextLocal = true;
    const bool found = gm::jni::getStaticMethodInfo(info, "org/example/Race", "go", "()V");
    EXPECT_FALSE(fakevm::usedAfterDeletion);
    EXPECT_TRUE(found);
    // The other thread drops the VM once the lookup has let go.
    ASSERT_TRUE(fakevm::dropper.joinable());
    fakevm::dropper.join();
    EXPECT_EQ(gm::jni::getJavaVM(), nullptr);
  }
  gm::jni::setJavaVM(nullptr);
}

// The two jni.h flavours declare JavaVM::AttachCurrentThread differently; the engine's call
// must build and hand the environment back under either. These model the declarations (the
// Android NDK's C++ jni.h is not on this machine).
JNIEnv* const kAttachedEnv = reinterpret_cast<JNIEnv*>(static_cast<uintptr_t>(0x1234));
struct JdkShapedVM {  // jint AttachCurrentThread(void** penv, void* args)
  jint rc = JNI_OK;
  jint AttachCurrentThread(void** penv, void*) {
    if (rc == JNI_OK) *penv = kAttachedEnv;
    return rc;
  }
};
struct NdkShapedVM {  // jint AttachCurrentThread(JNIEnv** p_env, void* thr_args)
  jint rc = JNI_OK;
  jint AttachCurrentThread(JNIEnv** penv, void*) {
    if (rc == JNI_OK) *penv = kAttachedEnv;
    return rc;
  }
};

template <class VM>
class JniAttachShapeTest : public ::testing::Test {};
using VmShapes = ::testing::Types<JdkShapedVM, NdkShapedVM>;
TYPED_TEST_SUITE(JniAttachShapeTest, VmShapes);

TYPED_TEST(JniAttachShapeTest, HandsBackTheEnvironmentAndTheResult) {
  TypeParam vm;
  JNIEnv* env = nullptr;
  EXPECT_EQ(gm::jni::detail::attachCurrentThread(&vm, &env), JNI_OK);
  EXPECT_EQ(env, kAttachedEnv);
  vm.rc = JNI_ERR;
  env = nullptr;
  EXPECT_EQ(gm::jni::detail::attachCurrentThread(&vm, &env), JNI_ERR);
  EXPECT_EQ(env, nullptr);
}

}  // namespace
