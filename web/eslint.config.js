// ESLint for the web UI: typescript-eslint with type information, the hooks and accessibility
// rules, and the layer boundaries (web/README.md). src/app is on top, the feature folders are in
// the middle, src/shell is at the bottom; imports go downwards only. A feature reaches another
// feature only through that feature's index.ts and only where `featureUses` allows it, so two
// features never import each other. The app composes the features and loads their pages lazily,
// so it may name any of their files.
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import jsxA11y from "eslint-plugin-jsx-a11y";
import boundaries from "eslint-plugin-boundaries";
import globals from "globals";

/** Which feature may import which other feature (through its face). */
const featureUses = {
  signin: [],
  bridge: [],
  conversation: [],
  voice: ["bridge"],
  hub: [],
  research: [],
  image: [],
  companion: [],
  pages: ["hub", "companion", "bridge"],
};

const element = (type, extra = {}) => ({ to: { element: { type, ...extra } } });
const face = (names) => element("feature", { captured: { name: names }, fileInternalPath: "index.ts" });
// Tests may reach the internals and fixtures of the features their own feature may use.
const anyFile = (names) => element("feature", { captured: { name: names } });

/** The layer rule; `reach` says which files of an allowed feature count. */
function layerRule(reach) {
  return [
    "error",
    {
      default: "disallow",
      policies: [
        {
          from: { element: { type: "app" } },
          allow: { to: { element: { types: ["app", "feature", "page", "pages-shared", "shell"] } } },
        },
        { from: { element: { type: "shell" } }, allow: element("shell") },
        { from: { element: { type: "feature" } }, allow: element("shell") },
        {
          from: { element: { type: "feature" } },
          allow: element("feature", { captured: { name: "{{ from.element.captured.name }}" } }),
        },
        ...Object.entries(featureUses).map(([name, uses]) => ({
          from: { element: { type: "feature", captured: { name } } },
          allow: reach(uses),
        })),
        {
          from: { element: { type: "feature", captured: { name: "pages" } } },
          allow: { to: { element: { types: ["page", "pages-shared"] } } },
        },
        { from: { element: { type: "page" } }, allow: { to: { element: { types: ["shell", "page", "pages-shared"] } } } },
        { from: { element: { type: "page" } }, allow: reach(featureUses.pages) },
        { from: { element: { type: "pages-shared" } }, allow: element("shell") },
      ],
    },
  ];
}

export default tseslint.config(
  { ignores: ["dist/", "node_modules/", "embed/", "**/*.d.ts"] },
  js.configs.recommended,
  ...tseslint.configs.recommendedTypeChecked,
  {
    languageOptions: {
      parserOptions: { projectService: { allowDefaultProject: ["*.js", "scripts/*.mjs"] }, tsconfigRootDir: import.meta.dirname },
      globals: { ...globals.browser },
    },
  },
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks, "jsx-a11y": jsxA11y },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      ...jsxA11y.flatConfigs.recommended.rules,
      // A field the user has just opened (a rename, a new item, a code entry) takes the focus.
      "jsx-a11y/no-autofocus": "off",
      // Parameters named with a leading "_" are kept for their position, as tsc allows.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_", ignoreRestSiblings: true }],
    },
  },
  {
    // Plain JavaScript (this file, the build scripts) is checked without type information.
    files: ["**/*.{js,mjs}"],
    ...tseslint.configs.disableTypeChecked,
    languageOptions: { globals: { ...globals.node } },
  },
  {
    // Tests and the gallery's harness pages drive fakes and mocks of untyped shapes (SDK errors, fetch bodies, spies); what they
    // check is the behaviour, so the type-safety rules for values of type any stay off there.
    files: ["**/__tests__/**", "**/*.test.{ts,tsx}", "e2e/**", "tests/**", "gallery/**"],
    rules: {
      "@typescript-eslint/unbound-method": "off",
      "@typescript-eslint/no-misused-promises": "off",
      "@typescript-eslint/restrict-template-expressions": "off",
      "@typescript-eslint/require-await": "off",
      "@typescript-eslint/no-explicit-any": "off",
      "@typescript-eslint/no-unsafe-member-access": "off",
      "@typescript-eslint/no-unsafe-assignment": "off",
      "@typescript-eslint/no-unsafe-argument": "off",
      "@typescript-eslint/no-unsafe-return": "off",
      "@typescript-eslint/no-unsafe-call": "off",
      "@typescript-eslint/only-throw-error": "off",
      "@typescript-eslint/no-base-to-string": "off",
      "@typescript-eslint/prefer-promise-reject-errors": "off",
    },
  },
  {
    // A native command is called through the typed layer in src/shell/api, never by a name in a
    // string, so that the command list both sides' tests check covers every call.
    files: ["**/*.{ts,tsx}"],
    ignores: ["src/shell/api/**"],
    rules: {
      "no-restricted-syntax": [
        "error",
        ...["Literal", "TemplateLiteral"].flatMap((type) => [
          {
            selector: `CallExpression[callee.name='invoke'][arguments.0.type='${type}']`,
            message: "Call native commands through the typed layer in src/shell/api, not invoke() with a command name.",
          },
          {
            selector: `CallExpression[callee.property.name='invoke'][arguments.0.type='${type}']`,
            message: "Call native commands through the typed layer in src/shell/api, not invoke() with a command name.",
          },
        ]),
      ],
      "no-restricted-imports": [
        "error",
        { patterns: [{ group: ["**/shell/api/invoke"], message: "Call native commands through the typed layer in src/shell/api." }] },
      ],
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { boundaries },
    settings: {
      "import/resolver": { typescript: { project: "./tsconfig.json" } },
      // Only the web UI's own sources are sorted into layers.
      "boundaries/include": ["src/**"],
      "boundaries/elements": [
        { type: "app", pattern: "src/app" },
        { type: "shell", pattern: "src/shell" },
        // The personal pages: one folder each above pages/shared, which they all use.
        { type: "pages-shared", pattern: "src/pages/shared" },
        { type: "page", pattern: "src/pages/*", capture: ["page"] },
        { type: "feature", pattern: "src/*", capture: ["name"] },
      ],
    },
    rules: {
      "boundaries/dependencies": layerRule(face),
    },
  },
  {
    files: ["src/**/__tests__/**"],
    rules: { "boundaries/dependencies": layerRule(anyFile) },
  },
);
