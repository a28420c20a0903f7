#include "graph/converters.hpp"

#include <charconv>
#include <concepts>
#include <deque>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "platform/core/time_format.hpp"

namespace graph {
namespace {

// The identifier text, written into the record's own member.
void SetId(std::string& out, models::Key key) {
  char digits[20];
  out.assign(digits, std::to_chars(digits, digits + sizeof digits, key).ptr);
}

// Moves a member out of a record the conversion owns; copies it out of a shared one.
template <class T>
decltype(auto) Take(T& member) {
  if constexpr (std::is_const_v<T>) {
    return static_cast<const T&>(member);
  } else {
    return std::move(member);
  }
}

// A stored record of type R, owned by the conversion (moved from) or shared (const, copied from).
template <class In, class R>
concept Stored = std::same_as<std::remove_const_t<In>, R>;

// The related records one conversion made, kept at stable places.
struct Related {
  std::deque<model::User> users;
  std::deque<model::TaskStatus> statuses;
  std::deque<model::Service> services;
};

// Every record one conversion makes, freed at once with the last record handed out: those point into
// it (sharing its count) and borrow their related records from it.
template <class Out>
struct Block {
  std::vector<Out> records;
  Related related;
};

// One conversion. Every record is filled where it will live, so the large API records are never built
// aside and then moved. A related record is converted once and shared by every record of the
// conversion that names it: the store gives one record per key, so the stored record's address is the
// key here, and the one that was not loaded (no address) is the empty record.
class Conversion {
 public:
  explicit Conversion(Related& related) : related_(related) {}

  template <class Out, class In>
  static std::vector<std::shared_ptr<const Out>> All(std::vector<In>& items) {
    std::vector<std::shared_ptr<const Out>> out;
    if (items.empty()) return out;
    auto block = std::make_shared<Block<Out>>();
    block->records.resize(items.size());
    Conversion conversion(block->related);
    for (std::size_t i = 0; i < items.size(); ++i) conversion.Fill(block->records[i], items[i]);
    out.reserve(items.size());
    for (const Out& record : block->records) out.emplace_back(block, &record);
    return out;
  }

  template <class Out, class In>
  static std::shared_ptr<const Out> One(In& item) {
    auto block = std::make_shared<Block<Out>>();
    Conversion(block->related).Fill(block->records.emplace_back(), item);
    return std::shared_ptr<const Out>(block, &block->records.front());
  }

 private:
  template <class Out, class In>
  void FillAll(std::vector<Out>& out, In& items) {
    out.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) Fill(out[i], items[i]);
  }

  // The converted form of a related record; the empty record for none. Entered before it is filled,
  // so a record that names its own kind again finds it.
  template <class Out, class In>
  const Out* Convert(std::unordered_map<const In*, const Out*>& done, std::deque<Out>& made,
                     const std::shared_ptr<const In>& related) {
    auto found = done.find(related.get());
    if (found != done.end()) return found->second;
    Out& out = made.emplace_back();
    done.emplace(related.get(), &out);
    if (related != nullptr) {
      Fill(out, *related);
    } else {
      In empty;
      Fill(out, empty);
    }
    return &out;
  }
  const model::User* User(const std::shared_ptr<const models::User>& user) {
    return Convert(users_, related_.users, user);
  }
  const model::TaskStatus* Status(const std::shared_ptr<const models::TaskStatus>& status) {
    return Convert(statuses_, related_.statuses, status);
  }
  const model::Service* Service(const std::shared_ptr<const models::Service>& service) {
    return Convert(services_, related_.services, service);
  }

  template <Stored<models::Permission> In>
  void Fill(model::Permission& out, In& p) {
    SetId(out.id, p.id);
    out.code = Take(p.code);
    out.description = Take(p.description);
  }

  template <Stored<models::Role> In>
  void Fill(model::Role& out, In& r) {
    SetId(out.id, r.id);
    out.name = Take(r.name);
    out.description = Take(r.description);
    FillAll(out.permissions, r.permissions);
  }

  template <Stored<models::User> In>
  void Fill(model::User& out, In& u) {
    SetId(out.id, u.id);
    out.email = Take(u.email);
    FillAll(out.roles, u.roles);
    out.created_at = u.created_at;
    out.updated_at = u.updated_at;
  }

  template <Stored<models::TaskStatus> In>
  void Fill(model::TaskStatus& out, In& s) {
    SetId(out.id, s.id);
    out.code = Take(s.code);
    out.label = Take(s.label);
    FillAll(out.tasks, s.tasks);
    out.created_at = s.created_at;
    out.updated_at = s.updated_at;
  }

  template <Stored<models::Task> In>
  void Fill(model::Task& out, In& t) {
    SetId(out.id, t.id);
    out.title = Take(t.title);
    out.content = Take(t.content);
    SetId(out.created_by_id, t.created_by_id);
    out.created_by = User(t.created_by.shared());
    SetId(out.updated_by_id, t.updated_by_id);
    out.updated_by = User(t.updated_by.shared());
    if (t.assignee_id && t.assignee) {
      SetId(out.assignee_id.emplace(), *t.assignee_id);
      out.assignee = User(t.assignee);
    }
    if (t.status->id != 0) {
      SetId(out.status_id.emplace(), t.status_id);
      out.status = Status(t.status.shared());
    }
    if (t.due_date) out.due_date = platform::FormatRfc3339(t.due_date->Get());
    out.priority = Take(t.priority);
    out.created_at = t.created_at;
    out.updated_at = t.updated_at;
  }

  template <Stored<models::Service> In>
  void Fill(model::Service& out, In& s) {
    SetId(out.id, s.id);
    out.name = Take(s.name);
    if (!s.description.empty()) out.description = Take(s.description);
    SetId(out.created_by_id, s.created_by_id);
    out.created_by = User(s.created_by.shared());
    FillAll(out.participants, s.participants);
    FillAll(out.tasks, s.tasks);
    out.created_at = s.created_at;
    out.updated_at = s.updated_at;
  }

  void Fill(model::Note& out, models::Note& n) {
    SetId(out.id, n.id);
    out.title = std::move(n.title);
    out.content = std::move(n.content);
    SetId(out.user_id, n.user_id);
    if (n.user->id != 0) out.user = User(n.user.shared());
    SetId(out.service_id, n.service_id);
    if (n.service->id != 0) out.service = Service(n.service.shared());
    out.created_at = n.created_at;
    out.updated_at = n.updated_at;
  }

  void Fill(model::Message& out, models::Message& m) {
    SetId(out.id, m.id);
    SetId(out.sender_id, m.sender_id);
    out.sender = User(m.sender.shared());
    out.content = std::move(m.content);
    out.sent_at = m.sent_at;
    out.receivers.reserve(m.receivers.size());
    for (const auto& r : m.receivers) SetId(out.receivers.emplace_back(), r.id);
    FillAll(out.receiver_objects, m.receivers);
    out.created_at = m.created_at;
    out.updated_at = m.updated_at;
  }

  Related& related_;
  std::unordered_map<const models::User*, const model::User*> users_;
  std::unordered_map<const models::TaskStatus*, const model::TaskStatus*> statuses_;
  std::unordered_map<const models::Service*, const model::Service*> services_;
};

}  // namespace

model::UserPtr convertUser(models::User user) { return Conversion::One<model::User>(user); }

std::vector<model::UserPtr> convertUsers(std::vector<models::User> users) {
  return Conversion::All<model::User>(users);
}

model::NotePtr convertNote(models::Note note) { return Conversion::One<model::Note>(note); }

std::vector<model::NotePtr> convertNotes(std::vector<models::Note> notes) {
  return Conversion::All<model::Note>(notes);
}

model::RolePtr convertRole(models::Role role) { return Conversion::One<model::Role>(role); }

std::vector<model::RolePtr> convertRoles(std::vector<models::Role> roles) {
  return Conversion::All<model::Role>(roles);
}

std::vector<model::PermissionPtr> convertPermissions(std::vector<models::Permission> permissions) {
  return Conversion::All<model::Permission>(permissions);
}

model::ServicePtr convertService(models::Service service) { return Conversion::One<model::Service>(service); }

std::vector<model::ServicePtr> convertServices(std::vector<models::Service> services) {
  return Conversion::All<model::Service>(services);
}

model::TaskStatusPtr convertTaskStatus(models::TaskStatus status) {
  return Conversion::One<model::TaskStatus>(status);
}

std::vector<model::TaskStatusPtr> convertTaskStatuses(std::vector<models::TaskStatus> statuses) {
  return Conversion::All<model::TaskStatus>(statuses);
}

model::TaskPtr convertTask(models::Task task) { return Conversion::One<model::Task>(task); }

std::vector<model::TaskPtr> convertTasks(std::vector<models::Task> tasks) {
  return Conversion::All<model::Task>(tasks);
}

model::MessagePtr convertMessage(models::Message message) { return Conversion::One<model::Message>(message); }

std::vector<model::MessagePtr> convertMessages(std::vector<models::Message> messages) {
  return Conversion::All<model::Message>(messages);
}

}  // namespace graph
