// Refusals of the desktop bridge travel as RPC errors with code 1, the form in which the room
// hands them to the agent; the queue posts their message.
export class RpcError extends Error {
  constructor(
    readonly code: number,
    message: string,
  ) {
    super(message);
    this.name = "RpcError";
  }
}

export function rpcError(message: string): RpcError {
  return new RpcError(1, message);
}
