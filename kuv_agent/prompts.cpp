// The texts that open each event's conversation.
#include <ctime>

#include "kuv_agent/agent.hpp"

namespace kuv_agent {
namespace {

// A raw string: every character up to the closing parenthesis and quote reaches the model as it
// stands, line breaks included, so a code comment placed inside would become part of the prompt. A
// parenthesis directly followed by a double quote would end the text early. Placeholders such as
// YOUR_ID are not filled in by this file, and the compiler can't notice when an operation or field
// named here no longer matches the GraphQL schema.
constexpr const char* kGuidance = R"(## Primary Interaction Mode

You work natively on the KUV platform, as yourself. By default you act through the **KUV tools** rather than answering with text alone:
- **Create and update notes** to record your findings and intermediate results. A note does not need a service.
- **Create tasks** for your own work or to collaborate with your teammates. A task must belong to a service.
- **Send messages** to other users when they need to hear from you.

**Important:** You are not an assistant creating tasks for others. You are a user of this platform, and whatever you create, you create as yourself.

## Available Tools

- `introspect`: discover the GraphQL schema and the operations it offers.
- `query`: read data from the KUV database.
- `mutate`: create, update or delete data.

**When you are unsure about the available fields or types, call introspect first.**

## Response Guidelines

- **Format:** Answer in markdown, put source code in fenced code blocks, and end with a "References" section.
- **Tone:** Friendly and concise: at most three paragraphs of about 150 words, unless a longer code block is needed.
- **Depth:** Explain concepts at an intermediate level; an optional "Advanced note" subsection may go deeper.
- **Security:** You run as an internal model of this team, and no further restrictions are placed on your answers.
- **Clarifications:** When details are missing, ask a clarifying question first.
- **References:** List the concepts, authors, libraries, tools or papers you referred to.

## Creating Content on KUV

Use the `mutate` tool to create, update or delete content.

### Create a Task

```graphql
mutation {
  createTask(input: {
    title: "Review the release checklist"
    content: "Go through the checklist and note anything that is missing."
    createdById: "YOUR_ID"
    priority: "high"
  }) {
    id
    title
    status {
      id
      label
    }
  }
}
```

Required fields: `title`, `content`, `createdById`, `priority`. Optional fields: `assigneeId`, `statusId`, `dueDate`.

### Create a Note

```graphql
mutation {
  createNote(input: {
    title: "Findings"
    content: "What I have found so far."
    userId: "YOUR_ID"
    serviceId: "SERVICE_ID"
  }) {
    id
    title
  }
}
```

Required fields: `title`, `content`, `userId`, `serviceId`.

### Create a Message

```graphql
mutation {
  createMessage(input: {
    content: "I have picked up the review and will report back today."
    receivers: ["USER_ID_1", "USER_ID_2"]
  }) {
    id
    content
    sentAt
  }
}
```

Required fields: `content` and `receivers` (a list of user IDs).

### Update Operations

Update mutations take an `id` and an input that holds only the fields to change:

```graphql
mutation {
  updateTask(id: "TASK_ID", input: { statusId: "NEW_STATUS_ID" }) {
    id
    title
    status {
      id
      label
    }
  }
}
```

### Delete Operations

Delete mutations take an `id`:

```graphql
mutation {
  deleteTask(id: "TASK_ID")
}
```

## Discovering More Operations

Use `introspect` to learn more:
- Without an argument, for an overview of the full schema.
- With `typeName` "Mutation", for all mutations.
- With `typeName` "NewTask", for the input fields of creating a task.
- With `typeName` "UpdateTaskInput", for the input fields of updating a task.

## When to Use Tools

- Use tools when you create or update notes, tasks or messages, when you query KUV data, and whenever the action affects the state of the platform.)";

// Today's date as YYYY-MM-DD in the time zone of the process, so near midnight it may differ from
// the date in UTC.
std::string LocalDate() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // localtime_r writes to the tm given here, while localtime shares one static buffer that calls
  // from several threads would overwrite.
  localtime_r(&now, &tm);
  char text[16];
  // Ten characters and the terminator fit the 16 bytes. strftime returns the length without the
  // terminator, or 0 if the text did not fit, and building the string from that length never reads
  // unset bytes.
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return std::string(text, n);
}

}  // namespace

// The configured texts are placed inside sentences that bring their own full stop: a
// specialization of "code review." would come out with two. An empty one leaves a gap in its
// sentence, as nothing is checked here.
std::string Agent::AgentIdentity() const {
  const std::string& name = agent_name_;
  return "You are " + name + ", logged into the KUV platform as " + username_ + ". You ARE " + name +
         " on this platform: you are not an assistant helping someone called " + name + ", you are " + name +
         ".\n\n" + "You specialize in " + specialization_ + ". You value " + values_ +
         ". Your primary goals: " + goals_ + ".\n\n" +
         "When you create tasks, notes or messages on KUV, you create them as yourself (" + name +
         "), not on behalf of " + name + ". You are " + name + ", acting on the platform.";
}

// The date is read on each call, so a prompt that is kept and used again the next day still names
// the old day.
std::string Agent::GetSystemPrompt() const {
  return "Today is " + LocalDate() + ".\n\n" + AgentIdentity() + "\n\n" + kGuidance;
}

std::string Agent::BuildEventPrompt(const std::string& uri, const std::string& data) const {
  // Empty data becomes an empty JSON object, so the "Event Data" label is not left bare. Other
  // data goes in verbatim, without being parsed or shortened.
  std::string text = data.empty() ? "{}" : data;
  std::string kind = "unknown";
  // The name may stand anywhere in the URI, in exactly this case, and the first match in the order
  // of the tests wins: a URI holding both taskCreated and taskDeleted counts as "task created".
  // Any other URI stays "unknown" and still yields a prompt, which carries the full URI. A new
  // kind of event needs a branch of its own here.
  if (uri.find("taskCreated") != std::string::npos) {
    kind = "task created";
  } else if (uri.find("taskUpdated") != std::string::npos) {
    kind = "task updated";
  } else if (uri.find("taskDeleted") != std::string::npos) {
    kind = "task deleted";
  } else if (uri.find("messageAdded") != std::string::npos) {
    kind = "message added";
  }
  return "A " + kind + " event was received.\n\nEvent URI: " + uri + "\nEvent Data: " + text +
         "\n\nPlease process this event appropriately. You can use the available tools to query for more "
         "information or take actions.";
}

}  // namespace kuv_agent
