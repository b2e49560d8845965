/**
 * Hands values on at most once per `delay` ms, always ending with the latest. A pending delivery is
 * not cancelled when its owner goes away, so the last change is never dropped.
 */
export function createDeliveryThrottle<T>(delay: number, deliver: (value: T) => void, now: () => number = Date.now) {
  let lastDelivery = now();
  let timer: ReturnType<typeof setTimeout> | undefined;
  return (value: T) => {
    const time = now();
    if (time - lastDelivery >= delay) {
      lastDelivery = time;
      deliver(value);
      return;
    }
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(
      () => {
        timer = undefined;
        lastDelivery = now();
        deliver(value);
      },
      lastDelivery + delay - time,
    );
  };
}
