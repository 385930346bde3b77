// The credential store on Linux: items of the Secret Service's default collection (GNOME Keyring,
// KWallet, KeePassXC ...) through libsecret, with the attributes service, account and target.
//
// Nothing here ever waits on the user: a locked collection, a missing default collection or a
// service that asks for a prompt answers Unreachable at once, and without a session bus the
// library is not asked at all (it would otherwise try to launch one).

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/credential_store.h"

// A Secret Service proxy whose prompts fail at once instead of showing a dialog.
struct HxNoPromptService {
  // The parent has to come first, because GObject uses one pointer for both the derived and the
  // parent instance.
  SecretService parent;
};
// Here too the parent comes first; the class setup below replaces function pointers inside it.
struct HxNoPromptServiceClass {
  SecretServiceClass parent_class;
};

namespace {

// GLib gives the same number for the same string, which lets is_unreachable recognise this error
// later. GLib keeps the pointer, so the string must be static.
GQuark prompt_refused_quark() {
  return g_quark_from_static_string("hx-secret-prompt-refused");
}

constexpr const char* kPromptRefused =
    "the Secret Service asked for a prompt, which this program does not show";

// Null together with a set error is how GLib reports a failure, so the libsecret call that wanted
// the prompt fails with this error.
GVariant* refuse_prompt_sync(SecretService*, SecretPrompt*, GCancellable*, const GVariantType*,
                             GError** error) {
  g_set_error_literal(error, prompt_refused_quark(), 1, kPromptRefused);
  return nullptr;
}

// The refusal travels in a task handed to the callback, as a real asynchronous answer would, and
// refuse_prompt_finish takes it out again.
void refuse_prompt_async(SecretService* self, SecretPrompt*, const GVariantType*, GCancellable*,
                         GAsyncReadyCallback callback, gpointer user_data) {
  g_task_report_new_error(self, callback, user_data,
                          reinterpret_cast<gpointer>(&refuse_prompt_async), prompt_refused_quark(),
                          1, "%s", kPromptRefused);
}

GVariant* refuse_prompt_finish(SecretService*, GAsyncResult* result, GError** error) {
  // The task holds an error and no value, so this returns null and moves the error to the caller.
  return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

}  // namespace

// The macro generates hx_no_prompt_service_get_type, which open_service passes to libsecret, and
// expects the init and class_init functions under exactly these names.
G_DEFINE_TYPE(HxNoPromptService, hx_no_prompt_service, SECRET_TYPE_SERVICE)

static void hx_no_prompt_service_init(HxNoPromptService*) {}

static void hx_no_prompt_service_class_init(HxNoPromptServiceClass* klass) {
  SecretServiceClass* service = &klass->parent_class;
  // The three are replaced together because the finish function must understand the task that the
  // async one made. Everything else is inherited from SecretService.
  service->prompt_sync = refuse_prompt_sync;
  service->prompt_async = refuse_prompt_async;
  service->prompt_finish = refuse_prompt_finish;
}

namespace hx::platform {
namespace {

// Drops one reference, so a pointer may only be put in here when the caller owns a reference to
// it.
template <class T>
struct GObjectUnref {
  void operator()(T* object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Frees the list cells and drops the reference held on each item. GLib's empty list is a null
// pointer, so an empty ItemList means no items.
struct ItemListFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Changing the schema's name or attributes would leave items stored earlier unfound, since
// searches match on both. The entry with a null name ends the attribute list.
const SecretSchema& schema() {
  static const SecretSchema kSchema = {"com.halvorixsuite.app",
                                       SECRET_SCHEMA_NONE,
                                       {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return kSchema;
}

// Writing and searching both build their attributes here, so a write replaces the very item a read
// would find. Names and types must agree with the schema, and the closing nullptr ends the
// variable argument list.
Attributes attributes_of(const CredentialName& name) {
  const std::string target = name.target();
  return Attributes(secret_attributes_build(&schema(), "service", name.service.c_str(), "account",
                                            name.account.c_str(), "target", target.c_str(),
                                            nullptr));
}

// A variable set to an empty string counts as not set.
bool set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// GLib falls back to launching a bus of its own (dbus-launch) when it finds none; a store that
// cannot be reached should say so instead.
bool session_bus_known() {
  // An address given outright is taken without a test; a wrong one shows up as an error when
  // connecting. Otherwise the usual socket is looked for: with XDG_RUNTIME_DIR at /run/user/1000
  // that is /run/user/1000/bus.
  if (set("DBUS_SESSION_BUS_ADDRESS")) return true;
  if (!set("XDG_RUNTIME_DIR")) return false;
  struct stat info {};
  const std::string socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/bus";
  return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Separates a store that cannot be used at present from a request that went wrong. Error codes
// have meaning only within their domain, so the domain is compared first.
bool is_unreachable(const GError& error) {
  if (error.domain == prompt_refused_quark()) return true;
  if (error.domain == SECRET_ERROR) return error.code == SECRET_ERROR_IS_LOCKED;
  if (error.domain == G_IO_ERROR) return true;  // the bus's address leads nowhere
  if (error.domain != G_DBUS_ERROR) return false;
  switch (error.code) {
    // These codes cover a service that is absent, cannot be started, does not answer or refuses
    // the connection.
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_ACCESS_DENIED:
    case G_DBUS_ERROR_AUTH_FAILED:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      return true;
    default:
      return false;
  }
}

// Takes ownership of the error and frees it on return, so the caller must not use the pointer
// afterwards. Null is accepted and becomes a general failure.
CredentialError error_of(GError* raw) {
  ErrorPtr error(raw);
  if (!error) return credential_failure("unknown error");
  // An error from the other side of the bus has its D-Bus error name put in front of the message;
  // this leaves just the readable part. Domain and code stay as they were for is_unreachable.
  if (g_dbus_error_is_remote_error(error.get())) g_dbus_error_strip_remote_error(error.get());
  const std::string message = error->message != nullptr ? error->message : "unknown error";
  return is_unreachable(*error) ? credential_unreachable(message) : credential_failure(message);
}

using ServicePtr = GObjectPtr<SecretService>;
using CollectionPtr = GObjectPtr<SecretCollection>;

[[nodiscard]] std::expected<ServicePtr, CredentialError> open_service() {
  if (!session_bus_known())
    return std::unexpected(
        credential_unreachable("no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set)"));
  GError* error = nullptr;
  // The shared session connection would end the process when the bus goes away; a store that
  // disappears is a failure of the next call, not of the program.
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) return std::unexpected(error_of(error));
  // GLib shares one session connection within the process, so the setting also holds for the
  // connection the service proxy picks up. `bus` stays alive until the service is open, which
  // keeps that connection in place.
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  // Opens a proxy of the type that refuses prompts rather than libsecret's shared default one. The
  // session for passing secrets is set up at the same time, so a failure there shows here.
  ServicePtr service(secret_service_open_sync(hx_no_prompt_service_get_type(), nullptr,
                                              SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
  if (!service) return std::unexpected(error_of(error));
  return service;
}

// The default collection, or nothing when the service has none.
[[nodiscard]] std::expected<CollectionPtr, CredentialError> default_collection(
    SecretService* service) {
  GError* error = nullptr;
  CollectionPtr collection(secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
  // The error is tested and not the pointer, because null without an error means that no default
  // collection exists.
  if (error != nullptr) return std::unexpected(error_of(error));
  return collection;
}

constexpr const char* kLocked = "the default collection is locked";

// At most one match comes back unless the flags hold SECRET_SEARCH_ALL. As an empty list is null,
// only the error tells a failed search from one that found nothing.
[[nodiscard]] std::expected<ItemList, CredentialError> search(SecretCollection* collection,
                                                              const CredentialName& name,
                                                              SecretSearchFlags flags) {
  GError* error = nullptr;
  Attributes attributes = attributes_of(name);
  ItemList items(secret_collection_search_sync(collection, &schema(), attributes.get(), flags,
                                               nullptr, &error));
  if (error != nullptr) return std::unexpected(error_of(error));
  return items;
}

// The items stored under a name, with the service and collection they were found through.
struct StoredItems {
  // Members are destroyed from last to first, so the items go before the collection and the
  // service.
  ServicePtr service;
  CollectionPtr collection;
  ItemList items;  // never empty
};

// Not found when the service has no default collection or it holds nothing under `name`.
std::expected<StoredItems, CredentialError> stored_items(const CredentialName& name,
                                                         SecretSearchFlags flags) {
  auto service = open_service();
  if (!service) return std::unexpected(service.error());
  auto collection = default_collection(service->get());
  if (!collection) return std::unexpected(collection.error());
  if (!*collection) return std::unexpected(credential_not_found());
  // Checked before the search, so a locked collection is reported as unreachable and not as
  // lacking the item.
  if (secret_collection_get_locked(collection->get()))
    return std::unexpected(credential_unreachable(kLocked));
  auto items = search(collection->get(), name, flags);
  if (!items) return std::unexpected(items.error());
  if (!*items) return std::unexpected(credential_not_found());
  return StoredItems{std::move(*service), std::move(*collection), std::move(*items)};
}

// Keeps no connection between calls: a service that starts, stops or is unlocked later is seen by
// the next call.
class SecretServiceStore final : public CredentialStore {
 public:
  std::expected<std::string, CredentialError> read(const CredentialName& name) override {
    auto stored = stored_items(name, SECRET_SEARCH_NONE);
    if (!stored) return std::unexpected(stored.error());
    // The list is known to hold at least one item here. The search did not ask for secrets, so
    // secret_of loads this one separately.
    return secret_of(SECRET_ITEM(stored->items.get()->data));
  }

  std::expected<void, CredentialError> write(const CredentialName& name, std::string_view secret,
                                             std::string_view comment) override {
    // Does not go through stored_items, since finding nothing under the name is an error there but
    // the normal case for a first write.
    auto service = open_service();
    if (!service) return std::unexpected(service.error());
    auto collection = default_collection(service->get());
    if (!collection) return std::unexpected(collection.error());
    // Making a default collection asks the user for its password.
    if (!*collection)
      return std::unexpected(
          credential_unreachable("the Secret Service has no default collection"));
    if (secret_collection_get_locked(collection->get()))
      return std::unexpected(credential_unreachable(kLocked));
    // The length is passed along, so the secret needs no closing zero byte.
    ValuePtr value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    Attributes attributes = attributes_of(name);
    // A string_view need not end in a zero byte, which the C call below relies on.
    const std::string label(comment);
    GError* error = nullptr;
    // With the replace flag, an item that has the same attributes is overwritten. Without it a
    // second one would be added, and a later read could return either.
    GObjectPtr<SecretItem> item(
        secret_item_create_sync(collection->get(), &schema(), attributes.get(), label.c_str(),
                                value.get(), SECRET_ITEM_CREATE_REPLACE, nullptr, &error));
    if (!item) return std::unexpected(error_of(error));
    return {};
  }

  std::expected<void, CredentialError> remove(const CredentialName& name) override {
    // Asks for all matches, because one left behind would still be found by the next read.
    auto stored = stored_items(name, SECRET_SEARCH_ALL);
    if (!stored) return std::unexpected(stored.error());
    for (GList* each = stored->items.get(); each != nullptr; each = each->next) {
      GError* error = nullptr;
      // The first failure ends the loop and items already deleted stay deleted, so an error can
      // mean a partial removal. Calling again goes on with what is left.
      if (!secret_item_delete_sync(SECRET_ITEM(each->data), nullptr, &error))
        return std::unexpected(error_of(error));
    }
    return {};
  }

 private:
  [[nodiscard]] static std::expected<std::string, CredentialError> secret_of(SecretItem* item) {
    // An item has a lock state of its own, so the earlier check on the collection does not settle
    // this.
    if (secret_item_get_locked(item)) return std::unexpected(credential_unreachable(kLocked));
    GError* error = nullptr;
    if (!secret_item_load_secret_sync(item, nullptr, &error))
      return std::unexpected(error_of(error));
    // Hands back a reference that the caller must drop, or null when no secret was loaded.
    ValuePtr value(secret_item_get_secret(item));
    if (!value) return std::unexpected(credential_failure("the Secret Service returned no secret"));
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // Copies by length, so zero bytes inside the secret are kept.
    return std::string(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
  }
};

}  // namespace

std::shared_ptr<CredentialStore> system_credential_store() {
  // Creating the store contacts nothing; a missing bus or service first shows when a credential is
  // read, written or removed.
  return std::make_shared<SecretServiceStore>();
}

}  // namespace hx::platform
