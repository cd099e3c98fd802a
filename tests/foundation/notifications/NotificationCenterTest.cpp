// The in-process notification center.
#include <TestSupport/Peer.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSString.h>

namespace {

using xtest::Recorder;

// Removes another observer (or itself) when it is called.
class Remover : public NSObject {
    X_OBJECT(Remover, NSObject)
  public:
    // center and victim are plain pointers that hold no reference. The test keeps both objects
    // alive through its pool.
    NSNotificationCenter *center = nullptr;
    id victim = nullptr;
    int calls = 0;
    void take(NSNotification *) {
        ++calls;
        center->removeObserver(victim);
    }
};

class NotificationCenterTest : public ::testing::Test {
  protected:
    rt::AutoreleasePool pool;
    // Each test gets a center of its own, so no registration carries over from one test to
    // another.
    NSNotificationCenter *center = NSNotificationCenter::make().autorelease();
    Recorder *recorder = Recorder::make().autorelease();
};

} // namespace

// Registers the method under the selector "take:", the name that addObserver is given and the
// center calls.
X_IMPLEMENT_CLASS(Remover, NSObject, X_METHOD("take:", &Remover::take))

TEST_F(NotificationCenterTest, NameAndObjectFilters) {
    NSObject *sender = NSObject::make().autorelease();
    NSObject *other = NSObject::make().autorelease();
    // An equal string that is another object: filters go by identity.
    NSString *senderText = XSTR("sender");
    // Built at run time, so it equals senderText in content but has another address.
    NSString *equalText = NSString::stringWithFormat("%s", "sender");
    // name and object are what the observer registers with, where nullptr means any; postName and
    // postObject are what is then posted.
    struct Case {
        const char *what;
        NSString *name;
        id object;
        NSString *postName;
        id postObject;
        bool delivered;
    } cases[] = {
        {"same name, any object", XSTR("A"), nullptr, XSTR("A"), sender, true},
        {"other name", XSTR("A"), nullptr, XSTR("B"), sender, false},
        {"any name, that object", nullptr, sender, XSTR("B"), sender, true},
        {"any name, other object", nullptr, sender, XSTR("B"), other, false},
        {"that object, posted without one", XSTR("A"), sender, XSTR("A"), nullptr, false},
        {"name and object", XSTR("A"), sender, XSTR("A"), sender, true},
        {"equal but distinct object", XSTR("A"), senderText, XSTR("A"), equalText, false},
        {"everything", nullptr, nullptr, XSTR("Z"), nullptr, true},
    };
    // A fresh center and recorder for each row keep the registrations of earlier rows from adding
    // to the count.
    for (const Case &c : cases) {
        NSNotificationCenter *local = NSNotificationCenter::make().autorelease();
        Recorder *r = Recorder::make().autorelease();
        local->addObserver(r, X_SEL("take:"), c.name, c.object);
        local->postNotificationName(c.postName, c.postObject, nullptr);
        EXPECT_EQ(r->count(), c.delivered ? 1u : 0u) << c.what;
        // Rows that expect no delivery have no last notification to look at.
        if (r->count()) {
            EXPECT_EQ(r->last()->object(), c.postObject) << c.what;
            EXPECT_TRUE(r->last()->name()->isEqualToString(c.postName)) << c.what;
        }
    }
}

TEST_F(NotificationCenterTest, DeliveredSynchronouslyWithUserInfoAndWithoutRetainingObservers) {
    const NSUInteger refs = recorder->retainCount();
    center->addObserver(recorder, X_SEL("take:"), XSTR("N"), nullptr);
    EXPECT_EQ(recorder->retainCount(), refs);
    NSDictionary *info = NSDictionary::dictionaryWithObject(XSTR("v"), XSTR("k"));
    center->postNotificationName(XSTR("N"), nullptr, info);
    ASSERT_EQ(recorder->count(), 1u) << "delivered before post returns";
    // The same pointer arrives: within the process the dictionary is passed on, not rebuilt.
    EXPECT_EQ(recorder->last()->userInfo(), info);
    // Registered twice: called twice.
    center->addObserver(recorder, X_SEL("take:"), XSTR("N"), nullptr);
    // One call from the first post and two from this one make 3.
    center->postNotification(NSNotification::notificationWithName(XSTR("N"), nullptr));
    EXPECT_EQ(recorder->count(), 3u);
}

TEST_F(NotificationCenterTest, RemovingObservers) {
    NSObject *sender = NSObject::make().autorelease();
    center->addObserver(recorder, X_SEL("take:"), XSTR("A"), nullptr);
    center->addObserver(recorder, X_SEL("take:"), XSTR("B"), sender);
    center->addObserver(recorder, X_SEL("take:"), XSTR("B"), nullptr);

    // Of the two registrations for B, this removes the one tied to sender. The post below would
    // have matched both and now reaches only the other.
    center->removeObserver(recorder, XSTR("B"), sender);
    center->postNotificationName(XSTR("B"), sender);
    EXPECT_EQ(recorder->count(), 1u) << "only the registration without an object is left for B";

    // Without an object this removes what is left for B. The post of B then finds nobody, and the
    // post of A raises the count from 1 to 2.
    center->removeObserver(recorder, XSTR("B"), nullptr);
    center->postNotificationName(XSTR("B"), sender);
    center->postNotificationName(XSTR("A"), sender);
    EXPECT_EQ(recorder->count(), 2u);

    // Without a name it drops the observer altogether, so the registration for A goes too.
    center->removeObserver(recorder);
    center->postNotificationName(XSTR("A"), sender);
    EXPECT_EQ(recorder->count(), 2u);
}

TEST_F(NotificationCenterTest, ObserverRemovedDuringDeliveryIsNotCalled) {
    Remover *remover = Remover::make().autorelease();
    remover->center = center;
    remover->victim = recorder;
    // The order of registration matters: remover is called first and takes recorder out before its
    // turn. The other way round, recorder would already have been called.
    center->addObserver(remover, X_SEL("take:"), XSTR("N"), nullptr);
    center->addObserver(recorder, X_SEL("take:"), XSTR("N"), nullptr);
    center->postNotificationName(XSTR("N"), nullptr);
    EXPECT_EQ(remover->calls, 1);
    EXPECT_EQ(recorder->count(), 0u);

    // Removing itself while called is safe as well.
    remover->victim = remover;
    // The first post raises calls from 1 to 2 and removes the observer; the second finds nobody,
    // so calls stays at 2.
    center->postNotificationName(XSTR("N"), nullptr);
    center->postNotificationName(XSTR("N"), nullptr);
    EXPECT_EQ(remover->calls, 2);
}

TEST_F(NotificationCenterTest, ObserverExceptionReachesThePoster) {
    NSObject *plain = NSObject::make().autorelease();
    // Registering a selector that the object lacks is accepted; the error comes only when the
    // notification is posted.
    center->addObserver(plain, X_SEL("noSuchMethod:"), XSTR("N"), nullptr);
    EXPECT_THROW(center->postNotificationName(XSTR("N"), nullptr), rt::Raised);
    center->removeObserver(plain);
    // The center still works after the exception, and with the faulty observer gone the same post
    // goes through.
    EXPECT_NO_THROW(center->postNotificationName(XSTR("N"), nullptr));
}

TEST_F(NotificationCenterTest, DefaultCenterIsOneObject) {
    EXPECT_EQ(NSNotificationCenter::defaultCenter(), NSNotificationCenter::defaultCenter());
    NSNotificationCenter::defaultCenter()->addObserver(recorder, X_SEL("take:"), XSTR("DefaultN"), nullptr);
    NSNotificationCenter::defaultCenter()->postNotificationName(XSTR("DefaultN"), nullptr);
    // The default center outlives the test and this fixture has no TearDown, so the recorder must
    // be removed before the pool releases it.
    NSNotificationCenter::defaultCenter()->removeObserver(recorder);
    EXPECT_EQ(recorder->count(), 1u);
}
