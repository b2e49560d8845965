// The build-time settings the web UI reads (web/CMakeLists.txt passes them; a plain `vite` run
// leaves them unset).
interface ImportMetaEnv {
  readonly VITE_ULMIO_SERVICE_BASE_URL?: string;
  readonly VITE_ULMIO_UPDATE_MANIFEST_URL?: string;
  readonly VITE_ULMIO_DOWNLOAD_DOMAIN?: string;
  readonly VITE_ULMIO_PRIVACY_POLICY_URL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
