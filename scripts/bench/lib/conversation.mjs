// The long conversation the benchmarks open on the agent page: questions and Markdown answers
// (a list, inline code and a code block each), stored at once through the development service's
// control interface.

/** Stores a conversation of `count` messages for `userId`; resolves with its id. */
export async function seedTripConversation(service, userId, count) {
  const seeded = await service.call("POST", "/__control/chat/conversations", {
    user_id: userId,
    title: "Trip planning",
    messages: Array.from({ length: count }, (_, i) =>
      i % 2 === 0
        ? { role: "user", content: `Question ${i}: what should I do next with the trip files?` }
        : {
            role: "assistant",
            content: `Answer ${i}. Here is a plan:\n\n1. **Sort** the files by date.\n2. Rename them as \`trip-${i}.pdf\`.\n3. Keep a copy.\n\n\`\`\`sh\nls -l ~/trips | sort -k6\n\`\`\`\n`,
          },
    ),
  });
  if (seeded.status !== 201) throw new Error(`cannot seed the conversation: ${JSON.stringify(seeded.body)}`);
  return seeded.body.conversation.id;
}
