/*
 * Builds exceptions whose message, category, location and optional details sit in one
 * heap-allocated body held by shared pointer. The constructors fill that body from C strings,
 * std::strings or optionals. A null C string leaves its field absent. The accessors return a
 * pointer into the body, or null for an absent field.
 */
#include "KQmessage/Exception.h"

#include "KQmessage/KQstructure.h"

namespace {
// A null pointer becomes an absent field, not an empty string, so the accessors can tell the two
// apart.
std::optional<std::string> Text(const char* p) {
    if (!p) return std::nullopt;
    return std::string(p);
}
const std::string* Ptr(const std::optional<std::string>& o) { return o ? &*o : nullptr; }
}  // namespace

TException::TException() : body_(std::make_shared<Body>()) {}

TException::TException(const char* message, const char* category)
    : body_(std::make_shared<Body>(Body{Text(message), Text(category), nullptr, std::nullopt})) {}

TException::TException(const std::string& message, std::optional<std::string> category)
    : body_(std::make_shared<Body>(Body{message, std::move(category), nullptr, std::nullopt})) {}

// The shared pointer takes ownership of details and deletes it with the body, so the caller must
// not delete it.
TException::TException(const char* message, const char* category, const char* location, TKQstructure* details)
    : body_(std::make_shared<Body>(
          Body{Text(message), Text(category), std::shared_ptr<TKQstructure>(details), Text(location)})) {}

TException::TException(std::string message, std::string category, std::string location,
                       std::unique_ptr<TKQstructure> details)
    : body_(std::make_shared<Body>(Body{std::move(message), std::move(category),
                                        std::shared_ptr<TKQstructure>(std::move(details)), std::move(location)})) {}

const std::string* TException::Message() const { return Ptr(body_->message); }
const std::string* TException::Category() const { return Ptr(body_->category); }
const std::string* TException::Location() const { return Ptr(body_->location); }
const TKQstructure* TException::Details() const { return body_->details.get(); }
