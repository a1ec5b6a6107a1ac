/** @type {import('tailwindcss').Config} */
const shades = [50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 950];

export default {
  content: ['./index.html', './src/**/*.{ts,tsx}'],
  // `dark:` matches the theme attribute on the element itself or any ancestor.
  darkMode: ['selector', '[data-theme="dark"]'],
  theme: {
    extend: {
      colors: {
        primary: {
          DEFAULT: 'var(--color-primary-default)',
          ...Object.fromEntries(shades.map((shade) => [shade, `var(--color-primary-${shade})`])),
        },
      },
    },
  },
  plugins: [],
};
